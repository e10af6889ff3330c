/*
 * Tests the steps of the white balance estimation, partly by direct calls on hand-made structures
 * and partly through an AwbEngine that runs a scene and leaves its intermediate values in the
 * context. A scene gives each window red, green and blue levels, which become local scales;
 * windows that pass the limits then feed the votes and the grey world average. The last tests
 * cover the helpers that pick, shift and limit the result.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"

#include <gtest/gtest.h>

#include <vector>

#include "ZelvoIQ_QMR/support/AwbEngine.h"

namespace {

using iqtest::AwbEngine;
using iqtest::AwbScene;

// The minimum starts at the largest value and the maximum at 0, so the first insertion replaces
// both.
AWB_stSortedLuminances emptyList(uint8_t capacity) {
  AWB_stSortedLuminances list{};
  list.nbStatUsed = capacity;
  list.lumMin = 0xFFFFFFFFu;
  list.lumMax = 0;
  return list;
}

TEST(AWBSortedLuminances, KeepsTheLargestInAscendingOrder) {
  AWB_stSortedLuminances list = emptyList(5);
  // The first five values fill the list. 60 then pushes out the smallest, 10, leaving 30, 50, 60,
  // 70, 90. Each value is its own index, so a pair that got separated while moving would show.
  for (uint32_t lum : {50u, 10u, 70u, 30u, 90u, 60u}) AWB_insertLumInSortedArray(&list, lum, static_cast<uint16_t>(lum));
  ASSERT_EQ(list.nbSortedLum, 5);
  const uint32_t expected[5] = {30, 50, 60, 70, 90};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.lumArray[i], expected[i]);
    EXPECT_EQ(list.lumIndices[i], expected[i]);
  }
  EXPECT_EQ(list.lumMin, 30u);
  EXPECT_EQ(list.lumMax, 90u);

  // The return value is the place taken, or -1 when the value is not kept.
  EXPECT_EQ(AWB_insertLumInSortedArray(&list, 30, 999), -1) << "an equal smallest value is discarded";
  EXPECT_EQ(list.lumArray[0], 30u);
  EXPECT_EQ(list.lumIndices[0], 30);
  EXPECT_EQ(AWB_insertLumInSortedArray(&list, 65, 65), 2) << "dropping 30 moves 65 one place lower";
  const uint32_t after[5] = {50, 60, 65, 70, 90};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.lumArray[i], after[i]);
}

TEST(AWBSortedLuminances, CapacityComesFromTheLiveParameters) {
  struct Case {
    uint8_t nbStatUsed;
    uint8_t capacity;
  };
  // The parameter is held between 1 and 128: 0 would leave no room for any window.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{200, 128}}) {
    AwbEngine engine;
    engine.live.stPRMLiveParameters.nbStatUsed = c.nbStatUsed;
    engine.run(AwbScene::withScales(420, 480));
    EXPECT_EQ(engine.context->stSortedLuminances.nbStatUsed, c.capacity) << int(c.nbStatUsed);
    EXPECT_LE(engine.context->stSortedLuminances.nbSortedLum, c.capacity);
    EXPECT_GT(engine.context->stSortedLuminances.nbSortedLum, 0);
  }
}

TEST(AWBComputeWeight, StepsAtEachPointWithARampInTheFirstFifth) {
  uint16_t axis[D_AWB_TEMP_LUX_NB];
  uint8_t weights[D_AWB_TEMP_LUX_NB];
  for (uint32_t k = 0; k < D_AWB_TEMP_LUX_NB; ++k) {
    // Point k lies at 100 + 100k and weighs 2k, so an expected weight tells which point it came
    // from.
    axis[k] = static_cast<uint16_t>(100 + 100 * k);
    weights[k] = static_cast<uint8_t>(2 * k);
  }
  struct Case {
    uint32_t lux;
    uint8_t expected;
  };
  // Between two points the weight ramps only over the first fifth, then stays at the upper point's
  // weight. For 310 the ramp runs from 300 to 320, so halfway between 4 and 6 gives 5. Exactly on
  // 300 the ramp is not used and the upper weight, 6, applies at once.
  const Case cases[] = {
      {0, 0},                   // below the first point
      {300, 6},                 // exactly on L[2] takes W[3]
      {310, 5},                 // inside the first fifth of (300, 400): between W[2] and W[3]
      {350, 6},                 // past the first fifth
      {3000, 58},               // on the last point
      {65535, 58},              // beyond it
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeWeight(c.lux, axis, weights), c.expected) << "lux " << c.lux;
}

TEST(AWBLocalScales, WindowsOutsideTheSaturationLimitsHaveNone) {
  struct Case {
    const char* name;
    uint16_t r, g, b, noSat;
    bool valid;
  };
  // 32000 / 30 is about 1067, above 1024, and 32000 / 20 is 1600, above 1536. noSat is the
  // unsaturated share of 65536: 32768 is half and still passes, 32112 is 49 % and fails.
  const Case cases[] = {
      {"ordinary", 16000, 32000, 16000, 65535, true},
      {"green above 1024 times red", 30, 32000, 16000, 65535, false},
      {"green above 1536 times blue", 16000, 32000, 20, 65535, false},
      {"50 % saturated", 16000, 32000, 16000, 32768, true},
      {"51 % saturated", 16000, 32000, 16000, 32112, false},
      {"under-exposed", 100, 200, 100, 65535, false},
      {"no red", 0, 200, 100, 65535, false},
  };
  for (const Case& c : cases) {
    AwbEngine engine;
    AwbScene scene = AwbScene::withScales(420, 480);
    // Only window 7 departs from an otherwise ordinary scene, so the outcome can be traced to its
    // values.
    scene.r[7] = c.r;
    scene.g[7] = c.g;
    scene.b[7] = c.b;
    scene.noSat[7] = c.noSat;
    engine.run(scene);
    EXPECT_EQ(engine.context->pstLocalScales[7].bIsValid != 0, c.valid) << c.name;
    if (!c.valid) {
      // A window without valid scales must also stay out of the inclusion table, or its scales
      // would enter the later sums.
      EXPECT_EQ(engine.context->puctInclusionTable[7], 0) << c.name;
    }
  }
}

TEST(AWBGreyVotes, NoValidWindowGivesNoVoteAndThePresetGreys) {
  AwbEngine engine;
  // An empty scene has only black windows. With a total vote of 0 there is nothing to average, so
  // each preset keeps its own grey.
  engine.run(AwbScene{});
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    const AWB_tsVotesAndWeightedGrey& v = engine.context->stVotesAndWeightedGrey[p];
    EXPECT_EQ(v.uiVoteGrey, 0u) << p;
    EXPECT_EQ(v.usWeightedGrey[0], engine.context->stPresetsList[p].usGreyScales[0]) << p;
    EXPECT_EQ(v.usWeightedGrey[1], engine.context->stPresetsList[p].usGreyScales[1]) << p;
  }
}

TEST(AWBGreyWorld, CountMustExceedThePercentageOfWindows) {
  // 1 % of 1350 windows is 13 (integer division).
  for (uint32_t valid : {13u, 14u}) {
    AwbEngine engine;
    AwbScene scene;
    for (uint32_t i = 0; i < valid; ++i) scene.setWindow(i, 420, 480);
    // The steps are called one by one here, so the statistics go into a copy of the inputs.
    // AWB_PrepareStats must come first, as it fills the local scales that the grey world averages.
    QMRCC_AWB_Inputs in = engine.inputs;
    in.stats = scene.stats();
    AWB_PrepareStats(&engine.live, &in, engine.context.get());
    // A red scale of 0 marks the vote as having no result, so the grey world scales are taken,
    // even when they are 0 themselves.
    engine.context->stPrivateResults.usFinalScales[0] = 0;
    QMRCC_AWB_Results r{};
    AWB_ComputeFinalAndGWScales(&engine.live, engine.context.get(), &r);
    const uint16_t* gw = engine.context->stPrivateResults.usGreyWorldScales;
    if (valid == 13) {
      EXPECT_EQ(gw[0], 0);
      EXPECT_EQ(gw[1], 0);
    } else {
      EXPECT_EQ(gw[0], engine.localScales(0).usLocalRBScales[0]);
      EXPECT_EQ(gw[1], engine.localScales(0).usLocalRBScales[1]);
    }
    EXPECT_EQ(r.usWBScales[0], gw[0]);
  }
}

TEST(AWBDecisionHelpers, IndexOfMaxTakesTheLaterOfEqualValues) {
  const uint64_t values[] = {3, 9, 1, 9, 2};
  EXPECT_EQ(AWB_FindIndexOfMax(5, values), 3);
  EXPECT_EQ(AWB_FindIndexOfMax(1, values), 0);
  // An empty array also gives 0, so the result alone does not show that there was an element.
  EXPECT_EQ(AWB_FindIndexOfMax(0, values), 0);
}

TEST(AWBDecisionHelpers, ShadingBiasNeverMakesAScaleZeroOrNegative) {
  QMRCC_AWB_LiveParams live = *QMRCC_AWB_getDefaultLiveParams();
  uint64_t composition[E_CC_NB_AWB_PRESET] = {};
  // The whole composition rests on preset 2, so its bias applies in full. Blue becomes 300 + 10;
  // red would become 100 - 100 = 0 and is therefore left at 100.
  composition[2] = 1000;
  live.cRedAdditiveLSCompensationBias[2] = -100;
  live.cBlueAdditiveLSCompensationBias[2] = 10;
  QMRCC_AWB_Results r{};
  r.usWBScales[0] = 100;
  r.usWBScales[1] = 300;
  ApplyLSCompensationOnScalesToApply(&live, composition, &r);
  EXPECT_EQ(r.usWBScales[0], 100);
  EXPECT_EQ(r.usWBScales[1], 310);
}

TEST(AWBDecisionHelpers, ScaleBelowTheMinimumTakesItEvenAboveTheMaximum) {
  AwbEngine engine;
  // The order is red minimum, red maximum, blue minimum, blue maximum. Red is raised to 600 and
  // not then cut to 500, because the minimum is tested first and settles the matter.
  engine.context->stScalesLimit = {600, 500, 0, 1536};
  QMRCC_AWB_Results r{};
  r.usWBScales[0] = 100;
  r.usWBScales[1] = 2000;
  AWB_SatScales(&r, engine.context.get());
  EXPECT_EQ(r.usWBScales[0], 600);
  EXPECT_EQ(r.usWBScales[1], 1536);
}

TEST(AWBLuxLevel, ZeroInputsCountAsOneAndTheResultStopsAtTheLastPoint) {
  const uint16_t* lux = QMRCC_AWB_getDefaultLiveParams()->usLuxValues;
  // Zeros are replaced by 1, which avoids a division by 0 and leads to the same ceiling as very
  // small inputs.
  EXPECT_EQ(AWB_ComputeLuxLevel(0, 0, 0, lux), 65535u);
  EXPECT_EQ(AWB_ComputeLuxLevel(2007, 1590320, 2007, lux), 1u);
  EXPECT_EQ(AWB_ComputeLuxLevel(1, 1, 5000, lux), 65535u);
}

TEST(AWBPerUnit, ControlPointsKeepFiveBetweenIncandescentAndDaylight) {
  uint16_t points[7] = {225, 276, 381, 435, 460, 501, 557};
  const uint16_t temps[7] = {2289, 2824, 3953, 5020, 6525, 7500, 10000};
  // The first three points are shifted together, so the distances between them stay: 225 + 60 - 11
  // = 274, 276 + 60 - 11 = 325 and 381 + 60 - 11 = 430, five below 435. The daylight shift is 0,
  // so the other four stay put.
  AWB_ApplyPerUnit_InterpGr(points, temps, 60, 0);
  // 381 + 60 = 441 would pass the first daylight point 435: the incandescent points drop by 11.
  const uint16_t expected[7] = {274, 325, 430, 435, 460, 501, 557};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(points[i], expected[i]) << i;
}

}  // namespace
