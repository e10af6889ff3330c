/*
 * Checks the life of an engine context around its main run: initialisation with or without a
 * per-unit calibration record, the query that derives live parameters from the context, and the
 * saving and restoring of its persistent state. AwbEngine builds and initialises the context, so a
 * test that needs a special lux level, scale or saved state writes it after construction and
 * before the next call. Expected values are mostly taken as offsets from the library's default
 * tables, so they follow the tuning when it changes.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

#include <gtest/gtest.h>

#include <vector>

#include "ZelvoIQ_QMR/support/AwbEngine.h"

namespace {

using iqtest::AwbEngine;
using iqtest::AwbScene;

const QMRCC_AWB_InitParams& defaults() { return *QMRCC_AWB_getDefaultInitParams(); }

TEST(QMRCCAWBInit, WithoutPerUnitDeltasKeepsTheTuningButCopiesTheRecord) {
  // The pairs are this unit under A and under D50, then the gold unit under A and under D50, and
  // the last field switches the deltas on. Here the units differ but the switch is 0, so the
  // tables must stay at their defaults.
  QMRCC_AWB_PerUnitInfo unit{{300, 700}, {400, 500}, {310, 690}, {410, 520}, 0};
  // The element type is spelled out because a braced list of nullptr and an address has no common
  // type to deduce.
  for (const QMRCC_AWB_PerUnitInfo* info : std::initializer_list<const QMRCC_AWB_PerUnitInfo*>{nullptr, &unit}) {
    AwbEngine engine(info);
    const QMRCC_AWB_Context& c = *engine.context;
    for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
      EXPECT_EQ(c.stPresetsList[p].usGreyScales[0], defaults().stPresetsList[p].usGreyScales[0]);
      EXPECT_EQ(c.stPresetsList[p].usGreyScales[1], defaults().stPresetsList[p].usGreyScales[1]);
    }
    EXPECT_EQ(c.usGWYinterceptMin, 1212);
    EXPECT_EQ(c.usGWYinterceptMax, 1788);
    EXPECT_EQ(c.usGWBlueMin, 200);
    EXPECT_EQ(c.stScalesLimit.usMaxGr, 1024);
    EXPECT_EQ(c.stScalesLimit.usMaxGb, 1536);
    EXPECT_EQ(c.uiNeutralGrForGreenD54, 413);
    EXPECT_EQ(c.uiNeutralGbForGreenD65, 388);
    // The record is copied even when its deltas are not applied. Without a record the copy in the
    // context reads as zero.
    EXPECT_EQ(c.perUnitInfo.stUnitA.usScaleR, info ? 300 : 0);
    EXPECT_EQ(c.isFirstCall, 1);
    EXPECT_EQ(c.temporal.stTemporalSmoothing.ePreset, 5);
    EXPECT_EQ(c.temporal.stTemporalSmoothing.ui_noSuddenChangeCount, 1u);
  }
}

TEST(QMRCCAWBInit, HandsBackTheDefaultResults) {
  AwbEngine engine;
  EXPECT_EQ(engine.results.ePreset, 5);
  EXPECT_EQ(engine.results.usWBScales[0], defaults().stPresetsList[5].usGreyScales[0]);
  EXPECT_EQ(engine.results.usWBScales[1], defaults().stPresetsList[5].usGreyScales[1]);
  EXPECT_EQ(engine.results.colorTemperature, 5400);
  // The matrix is in fixed point with 512 standing for 1, so the identity has 512 on its diagonal.
  const int16_t identity[9] = {512, 0, 0, 0, 512, 0, 0, 0, 512};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(engine.results.colorMatrix[i], identity[i]);
}

TEST(QMRCCAWBInit, IncandescentRedDeltaShiftsEveryIncandescentRedScale) {
  // This unit's A red scale is 3 below the gold unit's; D50 matches.
  const QMRCC_AWB_PerUnitInfo unit{{297, 700}, {400, 500}, {300, 700}, {400, 500}, 1};
  AwbEngine engine(&unit);
  const QMRCC_AWB_Context& c = *engine.context;
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    const AWB_tsPreset& want = defaults().stPresetsList[p];
    const AWB_tsPreset& got = c.stPresetsList[p];
    // Illuminant type 0 marks the presets that take the delta measured under A.
    const int delta = defaults().ucPresetToIlluminantType[p] == 0 ? -3 : 0;
    EXPECT_EQ(got.usGreyScales[0], want.usGreyScales[0] + delta) << "preset " << p;
    EXPECT_EQ(got.usGreyScales[1], want.usGreyScales[1]) << "preset " << p;
    // Red and blue alternate in the colour scales, so the even indices 0, 2 and 4 are the red
    // ones.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got.usColorScales[2 * k], want.usColorScales[2 * k] + delta);
  }
  for (uint32_t i = 0; i < D_AWB_NB_FORCED_TEMPS; ++i) {
    // A forced temperature of 4000 still counts as incandescent. The control points below use a
    // different border, where 5000 itself already stays unshifted.
    const int delta = defaults().usForcedTempValues[i] < 4001 ? -3 : 0;
    EXPECT_EQ(c.usForcedTempScaleGr[i], defaults().usForcedTempScaleGr[i] + delta) << i;
    EXPECT_EQ(c.usForcedTempScaleGb[i], defaults().usForcedTempScaleGb[i]) << i;
  }
  const AWB_tsCMInterpolation& cm = defaults().stCMInterpolation;
  for (uint32_t i = 0; i < D_AWB_CM_NB_GR_POINTS; ++i) {
    const int delta = cm.usInterpValuesGrToCt[i] < 5000 ? -3 : 0;
    EXPECT_EQ(c.stCMInterpolation.usInterpControlGrToCT[i], cm.usInterpControlGrToCT[i] + delta) << i;
  }
  EXPECT_EQ(c.stScalesLimit.usMinGr, 0);  // 0 − 3 stays at 0
  // The upper limit and the saturation threshold follow the D50 delta, which is 0 for this unit.
  EXPECT_EQ(c.stScalesLimit.usMaxGr, 1024);
  EXPECT_EQ(c.usRedSaturationThreshold, 1024);
}

TEST(QMRCCAWBInit, DeltaBelowZeroGivesZeroAndDaylightDeltasRaiseTheLimits) {
  // Under A the red delta is 0 − 2000, far below any preset scale, so the subtraction has to stop
  // at 0 and not wrap in 16 bits. Under D50 the deltas are 440 − 400 = 40 for red and 530 − 500 =
  // 30 for blue, and these raise the limits.
  const QMRCC_AWB_PerUnitInfo unit{{0, 700}, {440, 530}, {2000, 700}, {400, 500}, 1};
  AwbEngine engine(&unit);
  const QMRCC_AWB_Context& c = *engine.context;
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    if (defaults().ucPresetToIlluminantType[p] == 0) {
      EXPECT_EQ(c.stPresetsList[p].usGreyScales[0], 0) << p;
    }
  }
  EXPECT_EQ(c.stScalesLimit.usMaxGr, 1024 + 40);
  EXPECT_EQ(c.stScalesLimit.usMaxGb, 1536 + 30);
  EXPECT_EQ(c.usRedSaturationThreshold, 1024 + 40);
  EXPECT_EQ(c.uiNeutralGrForGreenD54, 413 + 40);
  EXPECT_EQ(c.uiNeutralGbForGreenD65, 388 + 30);
}

TEST(QMRCCAWBQuery, ConvergenceFollowsTheLuxAxisAndStopsAtItsEnds) {
  QMRCC_AWB_QueryParams q = *QMRCC_AWB_getDefaultQueryParams();
  q.uiKCvgMinValues[1][0] = 100;
  q.uiKCvgMinValues[1][1] = 200;
  q.uiKCvgMinValues[1][2] = 300;
  AwbEngine engine;
  const QMRCC_AWB_QueryInputs inputs{0, 1};
  struct Case {
    uint32_t lux, expected;
  };
  // The cases imply axis points at lux 10, 100 and 1000. Lux 55 lies halfway between the first two
  // and gives 100 + (200 − 100) × 45 / 90 = 150, while values beyond either end take the end entry
  // without extrapolation.
  for (const Case& c : {Case{0, 100}, Case{10, 100}, Case{55, 150}, Case{100, 200}, Case{1000, 300}, Case{9999, 300}}) {
    engine.context->temporal.luxLevel = c.lux;
    // A fresh copy for each case keeps a result of the previous query from passing as the new one.
    QMRCC_AWB_LiveParams live = *QMRCC_AWB_getDefaultLiveParams();
    QMRCC_AWB_Query(&q, &inputs, engine.context.get(), &live);
    EXPECT_EQ(live.stTemporalSmoothingParameters.ui_k_cvg_min, c.expected) << "lux " << c.lux;
    // Just the minimum table was changed, so the maximum keeps its default.
    EXPECT_EQ(live.stTemporalSmoothingParameters.ui_k_cvg_max, 240u);
  }
}

TEST(QMRCCAWBQuery, DefaultTablesConvergeAt240AndTakeTheStandardTemperature) {
  AwbEngine engine;
  // The query reads the standard scales from the context. A red scale exactly on a control point
  // gives its temperature without interpolation, so no rounding enters the expected value.
  engine.context->temporal.stStdWBScales.usLocalRBScales[0] = 435;  // a control point: 5020 K
  QMRCC_AWB_LiveParams live = *QMRCC_AWB_getDefaultLiveParams();
  const QMRCC_AWB_QueryInputs inputs{0, 1};
  QMRCC_AWB_Query(QMRCC_AWB_getDefaultQueryParams(), &inputs, engine.context.get(), &live);
  EXPECT_EQ(live.stTemporalSmoothingParameters.ui_k_cvg_min, 240u);
  EXPECT_EQ(live.stTemporalSmoothingParameters.ui_k_cvg_max, 240u);
  EXPECT_EQ(live.stdCT, 5020);
  EXPECT_EQ(live.cAdditiveTuningBias[0], 0);
}

TEST(QMRCCAWBPersistentState, SaveAndRestoreReproduceTheNextExecute) {
  AwbEngine first;
  first.disableBrightestWindows();
  first.inputs.ucServo = 1;
  // Two different scenes leave the temporal smoothing with a history that a newly initialised
  // engine cannot have.
  first.run(AwbScene::withScales(300, 700));
  first.run(AwbScene::withScales(330, 650));

  std::vector<uint8_t> state(QMRCC_AWB_PERSISTENT_STATE_SIZE);
  EXPECT_EQ(QMRCC_AWB_SavePersistentState(first.context.get(), state.data()), 0);
  AwbEngine second;
  second.disableBrightestWindows();
  second.inputs.ucServo = 1;
  // The restore has to come after construction, because initialisation writes the temporal state
  // too. The servo input and the brightest-window setting are repeated by hand so that both
  // engines run under equal conditions.
  EXPECT_EQ(QMRCC_AWB_RestorePersistentState(state.data(), second.context.get()), 0);

  const AwbScene next = AwbScene::withScales(420, 500);
  const QMRCC_AWB_Results expected = first.run(next);
  EXPECT_TRUE(iqtest::sameResults(second.run(next), expected));

  // This engine is the control: with the same settings but no restored state it must differ.
  // Otherwise the equality above would hold even if the restore did nothing.
  AwbEngine fresh;
  fresh.disableBrightestWindows();
  fresh.inputs.ucServo = 1;
  EXPECT_FALSE(iqtest::sameResults(fresh.run(next), expected)) << "the restored smoothing must matter";
}

TEST(QMRCCAWBEntryPoints, VersionIsZeroAndUninitLeavesTheContext) {
  const QMRCC_AWB_Version* v = QMRCC_AWB_GetVersion();
  for (uint8_t b : v->bytes) EXPECT_EQ(b, 0);
  AwbEngine engine;
  // The copy is taken by value before the call, so the byte comparison can reveal a field that
  // Uninit cleared.
  const QMRCC_AWB_Context before = *engine.context;
  EXPECT_EQ(QMRCC_AWB_Uninit(engine.context.get()), 0);
  EXPECT_EQ(std::memcmp(&before, engine.context.get(), sizeof(before)), 0);
}

}  // namespace
