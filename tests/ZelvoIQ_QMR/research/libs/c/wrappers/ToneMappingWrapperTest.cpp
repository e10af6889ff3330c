/*
 * Checks the global tone-mapping wrapper over a frame: set gain and exposure, fill the tone curve,
 * reset inputs and results, estimate the black points, then compute the table. The steps share the
 * wrapper's params and context, so their order matters, and the black-point step also rewrites the
 * caller's luma histogram. Whether that step is enabled decides which mode the table step runs in.
 * The finished table is exported as a float texture.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/AWBWrapper.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneMappingWrapper.h"

namespace {

// A mostly dark scene: the lowest 800 of 4096 bins hold 300 counts and the others 10, while the
// thumbnail alternates between 200 and 3000 to give it contrast.
std::unique_ptr<gltm::stats> sceneStats() {
  auto s = std::make_unique<gltm::stats>();
  for (int i = 0; i < 4096; ++i) {
    s->histoY[i] = static_cast<uint16_t>(i < 800 ? 300 : 10);
    s->histoR[i] = s->histoG[i] = s->histoB[i] = static_cast<uint16_t>(i < 800 ? 300 : 10);
  }
  for (int i = 0; i < 1350; ++i) s->thumbY[i] = (i % 2) ? 3000 : 200;
  return s;
}

// The renderer's per-frame sequence.
void frame(ToneMappingWrapper& w, gltm::stats* s) {
  w.setGain(65536);
  w.setExpoTime(33333);
  w.updateInputParamsGTMWithIntensitySliderValue(128);
  w.fillToneCurve();
  w.reInitializeInputsWithWidth(480, 240);
  w.reInitializeResults();
  w.estimateBlackpointWithStats(s);
  w.computeGTMLutWithStats(s);
}

TEST(ToneMappingWrapper, FreshWrapperDefaults) {
  ToneMappingWrapper w;
  EXPECT_EQ(ToneMappingWrapper::gtmLutSize(), 4096u);
  const GTMFullParams full = w.gtmFullParams();
  // 4098 coefficients of 2 bytes: the 4096 table entries plus one at either end. 128 stands for a
  // gain of one.
  EXPECT_EQ(full.gtmLutCoeffsNumBytes, 8196u);
  for (int i = 0; i < 4098; ++i) ASSERT_EQ(full.gtmLutCoeffsDefault[i], 128);
  EXPECT_EQ(w.params().subsampling, 0);
  EXPECT_EQ(full.tcFullDirect.toneCurve, tunedTCs::getPointer(tunedTCs::TC_full_direct));
  EXPECT_EQ(full.tcFullDirect.size, 1024);
  w.fillToneCurve();
  EXPECT_EQ(w.toneCurve()[16], 159);
}

TEST(ToneMappingWrapper, InputsAndResultsAreReinitialised) {
  ToneMappingWrapper w;
  w.setGain(0x30000);
  w.fillToneCurve();
  w.reInitializeInputsWithWidth(480, 240);
  const GTMFullParams full = w.gtmFullParams();
  EXPECT_EQ(full.li14Inputs.nBayerImage, 480u * 240u);
  // The gain loses its 8 lowest bits on the way in, from 0x30000 to 0x300. No exposure time is set
  // in this test, so the 33333 below is a default.
  EXPECT_EQ(full.li14Inputs.gain, 0x300);
  EXPECT_EQ(full.li14Inputs.usEVBias, 64);
  EXPECT_EQ(full.li14Inputs.time.periodCallActual, 33333u);
  EXPECT_EQ(full.li14Inputs.usToneCurve[1023], 1023);
  w.reInitializeResults();
  EXPECT_EQ(w.gtmFullParams().li14Results.stUSMWeights.uiInvMaxAmplification, 1);
  EXPECT_EQ(w.gtmFullParams().li14Results.pLUTCoeffs[7], 128);
}

TEST(ToneMappingWrapper, BlackPointEstimationFlattensTheLumaHistogram) {
  ToneMappingWrapper w;
  auto s = sceneStats();
  frame(w, s.get());
  // The estimation writes into the caller's statistics, so a caller that needs the original
  // histogram has to copy it first.
  for (uint16_t v : s->histoY) ASSERT_EQ(v, 256);
  EXPECT_LE(w.bpG(), 4);
  EXPECT_EQ(w.gtmFullParams().li14Inputs.eMode, LI14_MODE_TABLE) << "the table step follows";
}

TEST(ToneMappingWrapper, TextureHoldsTableEntriesOneTo4096) {
  ToneMappingWrapper w;
  auto s = sceneStats();
  frame(w, s.get());
  gltm::params p = w.params();
  // The two end entries get a value that would stand out if the export were off by one. Texture
  // element i is lut[i + 1] / 128, so 256 gives 2.0 in the first element and 64 gives 0.5 in the
  // last.
  p.lut[0] = 9999;
  p.lut[4097] = 9999;
  p.lut[1] = 256;
  p.lut[4096] = 64;
  w.setParams(p);
  const std::vector<float> texture = w.updateGTMLutWithGTMLutTexture();
  ASSERT_EQ(texture.size(), 4096u);
  EXPECT_FLOAT_EQ(texture[0], 2.0f);
  EXPECT_FLOAT_EQ(texture[4095], 0.5f);
  EXPECT_FLOAT_EQ(texture[100], p.lut[101] / 128.0f);
}

TEST(ToneMappingWrapper, WithoutBlackPointEstimationStatisticsAreNeverMissing) {
  ToneMappingWrapper w;
  gltm::params p = w.params();
  // With the estimation off, the table step has to find the black points too, as the combined mode
  // below shows, and the statistics must still point to the caller's arrays.
  p.enableBPestimation = false;
  w.setParams(p);
  auto s = sceneStats();
  frame(w, s.get());
  const QMRCC_LI14_Stats& st = w.gtmFullParams().li14Inputs.stats;
  EXPECT_EQ(st.histoR, s->histoR);
  EXPECT_EQ(st.thumbY, s->thumbY);
  EXPECT_EQ(w.gtmFullParams().li14Inputs.eMode, LI14_MODE_TABLE_AND_BLACK_POINTS);
  EXPECT_NE(w.params().lut[200], 0);

  ToneMappingWrapper direct;  // the table step alone, without the black-point step before it
  direct.setParams(p);
  direct.fillToneCurve();
  direct.reInitializeInputsWithWidth(480, 240);
  // The pointers must be set by this call as well, since no earlier step has seen the statistics.
  direct.computeGTMLutWithStats(s.get());
  EXPECT_EQ(direct.gtmFullParams().li14Inputs.stats.histoG, s->histoG);
}

TEST(ToneMappingWrapper, SkynessComesFromTheWhiteBalanceContext) {
  ToneMappingWrapper w;
  AWBWrapper awb;
  // Edited as a copy and handed back with setContext, because the correction is computed from the
  // context held by the white-balance wrapper.
  QMRCC_AWB_Context c = awb.context();
  c.gtmSkynessParams = {0.2f, 50000};
  awb.setContext(c);
  vrqpreInputParams lens{};
  lens.gain = 100;
  lens.exposureTime = 100;
  w.updateSkynessCorrectionWithAWBWrapper(awb, lens, lens);
  EXPECT_FLOAT_EQ(w.context().skynessCorrection, 0.5f);
}

}  // namespace
