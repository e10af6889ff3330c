/*
 * Checks the parameter record that sits between the caller and the QMRCC_LI14 engine. initGLTM2
 * sets the defaults and stores the engine context in the record; estimateBlackpoint then prepares
 * the engine's inputs, and computeGTMLut brings the resulting table back into the record. The same
 * inputs and results objects pass through both steps, so their order matters. The last test covers
 * the colour matrix helper and the copies to and from gltm::params.
 */
#include "OmniraKit/Renderer/libgltm/GTMParamsObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GTMParamsObject, InitGivesTheBlockDefaultsAndKeepsTheEngineContext) {
  auto params = std::make_unique<GTMParamsObject>();
  auto context = std::make_unique<QMRCC_LI14_Context>();
  initGLTM2(params.get(), context.get());
  EXPECT_EQ(params->enableBPestimation, 1);
  EXPECT_EQ(params->subsampling, 1);
  EXPECT_EQ(params->callRate, 3);
  // The record holds the caller's own pointer, so the context has to outlive the record's use of
  // it.
  EXPECT_EQ(params->context, context.get());
  params->gain = 131072;
  params->expotime = 2000;
  updateInputParamsGTM(params.get(), context.get(), 128);
  EXPECT_EQ(params->gain, 131072u);
  // These calls have no result to compare: the test passes if a null record and the two calls
  // without arguments simply return.
  initGLTM2(nullptr, context.get());
  uninitGLTM2();
  executeGTM2();
}

TEST(GTMParamsObject, BlackPointsAndTheTableComeFromTheEngineIntoTheRecord) {
  auto params = std::make_unique<GTMParamsObject>();
  auto context = std::make_unique<QMRCC_LI14_Context>();
  initGLTM2(params.get(), context.get());
  auto stats = std::make_unique<gltm::stats>();
  for (auto& v : stats->thumbY) v = 1500;
  // Equal counts in all bins give the engine a filled histogram for the three colours; the luma
  // one is filled later, before the table run.
  for (uint32_t i = 0; i < LI14_HISTO_SIZE; ++i) stats->histoR[i] = stats->histoG[i] = stats->histoB[i] = 20;
  auto inputs = std::make_unique<QMRCC_LI14_Inputs>();
  auto results = std::make_unique<QMRCC_LI14_Results>();
  const auto live = std::make_unique<QMRCC_LI14_LiveParams>(*QMRCC_LI14_getDefaultLiveParams());

  // Estimation off: the table run is told to estimate them, with these statistics.
  params->enableBPestimation = 0;
  estimateBlackpoint(stats.get(), params.get(), inputs.get(), live.get(), results.get());
  EXPECT_EQ(inputs->eMode, LI14_MODE_TABLE_AND_BLACK_POINTS);
  EXPECT_EQ(inputs->stats.histoR, stats->histoR);
  // On: the engine's black points, then the table mode.
  params->enableBPestimation = 1;
  estimateBlackpoint(stats.get(), params.get(), inputs.get(), live.get(), results.get());
  EXPECT_EQ(inputs->eMode, LI14_MODE_TABLE);
  // The record must repeat what the engine left in results, so no fixed numbers are expected here.
  EXPECT_EQ(params->bpR, results->stBlackPointRGB.uiR);
  EXPECT_EQ(params->bpB, results->stBlackPointRGB.uiB);

  for (uint32_t i = 0; i < LI14_HISTO_SIZE; ++i) stats->histoY[i] = static_cast<uint16_t>(i % 7);
  computeGTMLut(stats.get(), params.get(), inputs.get(), live.get(), results.get());
  // The engine's coefficients are narrowed to 16 bits before the comparison, as the record's table
  // holds 16-bit entries. ASSERT stops at the first difference instead of reporting thousands.
  for (uint32_t i = 0; i < LI14_LUT_SIZE; ++i)
    ASSERT_EQ(params->lut[i], static_cast<uint16_t>(results->pLUTCoeffs[i])) << i;
  // No engine context: nothing runs.
  params->context = nullptr;
  // The 9 is a marker: with the context gone, the call must leave the table of the earlier run and
  // this entry alone.
  params->lut[5] = 9;
  computeGTMLut(stats.get(), params.get(), inputs.get(), live.get(), results.get());
  EXPECT_EQ(params->lut[5], 9);
}

TEST(GTMParamsObject, LumaCoefficientsOfAColourMatrixAndRecordRoundTrip) {
  // 512 stands for 1 in this matrix. The three coefficients it gives, 77, 141 and 38, add up to
  // 256.
  const int16_t identity[9] = {512, 0, 0, 0, 512, 0, 0, 0, 512};
  int16_t coefficients[3] = {};
  applyColorMatrix2(identity, coefficients);
  EXPECT_EQ(coefficients[0], 77);
  EXPECT_EQ(coefficients[1], 141);
  EXPECT_EQ(coefficients[2], 38);
  applyColorMatrix2(nullptr, coefficients);

  gltm::params block;
  // The values differ from field to field so that a swapped copy shows, and the high indices 4097
  // and 1023 catch a copy of the arrays that stops short.
  block.bpR = 11, block.bpG = 12, block.bpB = 13, block.gain = 7, block.expotime = 8, block.lut[4097] = 3;
  block.tonecurve[1023] = 1000;
  auto object = std::make_unique<GTMParamsObject>();
  copyToGTMParamsObject(&block, object.get());
  gltm::params back;
  copyFromGTMParamsObject(object.get(), &back);
  EXPECT_EQ(back.bpG, 12);
  EXPECT_EQ(back.lut[4097], 3);
  EXPECT_EQ(back.tonecurve[1023], 1000);
  EXPECT_EQ(back.expotime, 8u);
}

}  // namespace
