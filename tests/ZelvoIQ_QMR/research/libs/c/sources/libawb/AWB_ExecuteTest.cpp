/*
 * Runs the complete white balance on synthetic scenes and checks the scales, preset, colour
 * temperature and matrix that come out. An AwbEngine owns parameters, inputs, context and results;
 * a test adjusts these, then calls run once per frame. The context carries the previous scales
 * from frame to frame, which smoothing, locking and the fallbacks rely on, so the order of runs
 * matters and a fresh engine means no history. All windows of a scene built by withScales are
 * alike, so window 0 stands for the whole picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/support/AwbEngine.h"

namespace {

using iqtest::AwbEngine;
using iqtest::AwbScene;

// Scenes inside the grey-world band of the default tables.
const AwbScene kWarm = AwbScene::withScales(420, 480);
const AwbScene kCool = AwbScene::withScales(470, 430);

// An engine that only ever decides by grey world.
AwbEngine greyWorldEngine(bool smoothing = false) {
  // With the votes silenced and the brightest windows off, grey world is the only source of scales
  // left. ucServo switches the temporal smoothing.
  AwbEngine e;
  e.silenceVotes();
  e.disableBrightestWindows();
  e.inputs.ucServo = smoothing ? 1 : 0;
  return e;
}

TEST(QMRCCAWBExecute, FrameWithoutVotesFallsBackToGreyWorld) {
  AwbEngine engine = greyWorldEngine();
  const QMRCC_AWB_Results& r = engine.run(kWarm);
  EXPECT_EQ(engine.context->stPrivateResults.ucIsGreyworld, 1);
  // Grey world has no winning preset, so the result names preset 5, whose scales also serve as the
  // reference when there is no history.
  EXPECT_EQ(r.ePreset, 5);
  EXPECT_EQ(r.usWBScales[0], engine.localScales(0).usLocalRBScales[0]);
  EXPECT_EQ(r.usWBScales[1], engine.localScales(0).usLocalRBScales[1]);
  EXPECT_EQ(r.usFdSkinScales[0], 0);
  EXPECT_EQ(r.usFdGrayScales[1], 0);
}

TEST(QMRCCAWBExecute, WindowsOnAPresetGreyVoteForThatPreset) {
  // The scene is built from the preset's own grey, which puts every window right on the spot where
  // that preset's vote is strongest.
  const uint16_t* grey = QMRCC_AWB_getDefaultInitParams()->stPresetsList[1].usGreyScales;
  AwbEngine engine;
  engine.disableBrightestWindows();
  const QMRCC_AWB_Results& r = engine.run(AwbScene::withScales(grey[0], grey[1]));
  EXPECT_EQ(engine.context->stPrivateResults.ucIsGreyworld, 0);
  EXPECT_EQ(r.ePreset, 1);
  // The preset's weighted grey dominates; weaker votes may pull a few units.
  EXPECT_NEAR(r.usWBScales[0], engine.localScales(0).usLocalRBScales[0], 4);
  EXPECT_NEAR(r.usWBScales[1], engine.localScales(0).usLocalRBScales[1], 4);
  EXPECT_GT(engine.context->stVotesAndWeightedGrey[1].uiVoteGrey, 0u);
}

TEST(QMRCCAWBExecute, GreyWorldWithoutScalesReusesThePreviousAppliedScales) {
  AwbEngine engine = greyWorldEngine(true);
  // Held as a copy, because the engine runs again before the values are compared.
  const QMRCC_AWB_Results first = engine.run(kWarm);
  AwbScene dark;  // every window black: no local scales, no grey world
  // The black frame yields no scales at all; without the stored ones the output would have nothing
  // valid to apply.
  const QMRCC_AWB_Results& r = engine.run(dark);
  EXPECT_EQ(r.usWBScales[0], first.usWBScales[0]);
  EXPECT_EQ(r.usWBScales[1], first.usWBScales[1]);
  EXPECT_EQ(r.ePreset, first.ePreset);
}

TEST(QMRCCAWBExecute, HighGainGreyWorldIsNotSmoothedAndKeepsTheApplied) {
  AwbEngine engine = greyWorldEngine(true);
  const QMRCC_AWB_Results first = engine.run(kWarm);
  // The stored value is compared as well as the output, so a slow drift hidden by rounding would
  // be noticed.
  const uint32_t applied = engine.context->temporal.stTemporalSmoothing.usPreviousScalesApplied[0];
  engine.setLux(100, 524288);  // the default threshold of grey world at high gain
  // A second frame shows that the hold repeats: smoothing towards kCool would have moved the
  // scales by then.
  for (int frame = 0; frame < 2; ++frame) {
    const QMRCC_AWB_Results& r = engine.run(kCool);
    EXPECT_EQ(r.usWBScales[0], first.usWBScales[0]);
    EXPECT_EQ(r.usWBScales[1], first.usWBScales[1]);
    EXPECT_EQ(engine.context->temporal.stTemporalSmoothing.usPreviousScalesApplied[0], applied);
  }
}

TEST(QMRCCAWBExecute, HighGainGreyWorldWithoutHistoryUsesTheReferencePreset) {
  // On a first frame there are no applied scales to keep, so the hold of the previous test is not
  // possible and preset 5 steps in.
  AwbEngine engine = greyWorldEngine();
  engine.setLux(100, 524288);
  const QMRCC_AWB_Results& r = engine.run(kCool);
  EXPECT_EQ(r.usWBScales[0], engine.context->stPresetsList[5].usGreyScales[0]);
  EXPECT_EQ(r.usWBScales[1], engine.context->stPresetsList[5].usGreyScales[1]);
}

TEST(QMRCCAWBExecute, SmoothingMovesSixteenTwoHundredFiftySixthsOfTheWayPerFrame) {
  AwbEngine engine = greyWorldEngine(true);
  const QMRCC_AWB_Results first = engine.run(kWarm);
  EXPECT_EQ(first.usWBScales[0], engine.localScales(0).usLocalRBScales[0]) << "the first frame is not smoothed";
  // A separate engine supplies the target, since its first frame is not smoothed and the engine
  // under test keeps its history.
  const uint16_t targetR = greyWorldEngine().run(kCool).usWBScales[0];
  double previous = first.usWBScales[0];
  for (int frame = 0; frame < 4; ++frame) {
    const QMRCC_AWB_Results& r = engine.run(kCool);
    // 16/256 is one sixteenth of the remaining gap: a gap of 50 shrinks by about 3.1 in the first
    // frame and 2.9 in the next, so the steps get smaller.
    const double expected = previous + (targetR - previous) * 16.0 / 256.0;
    // The engine returns whole numbers while this sequence keeps fractions, hence the tolerance of
    // one unit.
    EXPECT_NEAR(r.usWBScales[0], expected, 1.0) << "frame " << frame;
    previous = expected;
  }
}

TEST(QMRCCAWBExecute, LockHoldsTheLastUnlockedResults) {
  AwbEngine engine;
  engine.disableBrightestWindows();
  // The unlocked frame has to come first, because the lock repeats stored results and does not
  // compute new ones.
  const QMRCC_AWB_Results held = engine.run(kWarm);
  engine.inputs.isLocked = 1;
  for (const AwbScene* scene : {&kCool, &kWarm, &kCool}) EXPECT_TRUE(iqtest::sameResults(engine.run(*scene), held));
  engine.inputs.isLocked = 0;
  // The same scene gives other results once unlocked, which proves that the lock held them and not
  // a likeness of the scenes.
  EXPECT_FALSE(iqtest::sameResults(engine.run(kCool), held));
}

TEST(QMRCCAWBExecute, ForcedModes) {
  // The same scene without forcing, from an engine of its own, gives the scales expected when a
  // forced value cannot be used.
  const QMRCC_AWB_Results estimated = [] {
    AwbEngine e;
    e.disableBrightestWindows();
    return e.run(kWarm);
  }();
  struct Case {
    const char* name;
    uint8_t mode;
    uint8_t preset;
    uint16_t temperature;
    uint16_t forcedR, forcedB;
    int expectedR, expectedB;  // −1: the estimated scales
    int expectedTemperature;   // −1: derived from the scales
  };
  const uint16_t* preset1 = QMRCC_AWB_getDefaultInitParams()->stPresetsList[1].usGreyScales;
  // Temperature 4000 has an entry with scales 367 and 589, while 4100 is not rounded to a
  // neighbour and falls back to the estimate, as does preset 40. Forced scales are taken as they
  // are.
  const Case cases[] = {
      {"forced temperature in the table", 3, 7, 4000, 0, 0, 367, 589, 4000},
      {"forced temperature not in the table", 3, 7, 4100, 0, 0, -1, -1, -1},
      {"forced preset", 2, 1, 0, 0, 0, preset1[0], preset1[1], -1},
      {"forced preset past the table", 2, 40, 0, 0, 0, -1, -1, -1},
      {"forced scales", 1, 9, 0, 300, 700, 300, 700, -1},
  };
  for (const Case& c : cases) {
    AwbEngine engine;
    engine.disableBrightestWindows();
    engine.inputs.eMode = c.mode;
    engine.inputs.eForcedPreset = c.preset;
    engine.inputs.usForcedColorTemperature = c.temperature;
    engine.inputs.usForcedWBScales[0] = c.forcedR;
    engine.inputs.usForcedWBScales[1] = c.forcedB;
    const QMRCC_AWB_Results& r = engine.run(kWarm);
    // The requested preset is reported back even where it has no part in the scales, such as 9
    // with forced scales or 40 past the table.
    EXPECT_EQ(r.ePreset, c.preset) << c.name;
    EXPECT_EQ(r.usWBScales[0], c.expectedR < 0 ? estimated.usWBScales[0] : c.expectedR) << c.name;
    EXPECT_EQ(r.usWBScales[1], c.expectedB < 0 ? estimated.usWBScales[1] : c.expectedB) << c.name;
    if (c.expectedTemperature > 0) {
      EXPECT_EQ(r.colorTemperature, c.expectedTemperature) << c.name;
    } else {
      // Without a forced temperature that was found, the value follows from the red scale actually
      // returned, so the two always agree.
      EXPECT_EQ(r.colorTemperature, AWB_ColorTemperatureOfRedScale(&engine.context->stCMInterpolation, r.usWBScales[0]))
          << c.name;
    }
  }
}

TEST(QMRCCAWBExecute, IdentityMatrixLeavesTheCallersTemperature) {
  AwbEngine engine;
  engine.inputs.forceIdentityCM = 1;
  // Set before the run to show that this field is left alone when the matrix is forced, so the
  // caller's value survives.
  engine.results.colorTemperature = 1234;
  const QMRCC_AWB_Results& r = engine.run(kWarm);
  EXPECT_EQ(r.colorTemperature, 1234);
  // In this fixed-point format 512 stands for 1.0.
  const int16_t identity[9] = {512, 0, 0, 0, 512, 0, 0, 0, 512};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.colorMatrix[i], identity[i]);
}

TEST(QMRCCAWBExecute, EveryColourMatrixRowSumsTo512) {
  const AWB_tsCMInterpolation& cm = QMRCC_AWB_getDefaultInitParams()->stCMInterpolation;
  for (uint16_t red = 0; red < 1200; red += 7) {
    for (uint16_t gain : {0, 300, 512, 1500, 4096, 9000}) {
      uint16_t ct = 0;
      int16_t m[9];
      AWB_Interpolate(red, gain, &cm, &ct, m);
      // A row sum of 512 keeps grey neutral: equal red, green and blue come out unchanged.
      // Rounding three coefficients separately could miss it by one, so the sum must be exact.
      for (int row = 0; row < 3; ++row) ASSERT_EQ(m[3 * row] + m[3 * row + 1] + m[3 * row + 2], 512) << red;
    }
  }
  uint16_t ct = 0;
  int16_t m[9];
  AWB_Interpolate(225, 512, &cm, &ct, m);
  EXPECT_EQ(ct, 2289);
  // The first row also adds up: 1007 - 332 - 163 = 512.
  EXPECT_EQ(m[0], 1007);
  EXPECT_EQ(m[1], -332);
  EXPECT_EQ(m[2], -163);
}

TEST(QMRCCAWBExecute, ShadingBiasIsSkippedWithCorrectionMaps) {
  QMRCC_AWB_CLSMaps unity{};
  // 128 with 7 fractional bits is 1.0, so these maps change no window, and only the bias can
  // separate the two runs.
  for (uint32_t i = 0; i < D_CC_AWB_NB_WINDOWS; ++i) unity.r[i] = unity.b[i] = 128;
  unity.frac = 7;
  const uint16_t* grey = QMRCC_AWB_getDefaultInitParams()->stPresetsList[1].usGreyScales;
  const AwbScene scene = AwbScene::withScales(grey[0], grey[1]);
  uint16_t red[2] = {};
  for (uint32_t correction : {0u, 2u}) {
    AwbEngine engine;
    engine.disableBrightestWindows();
    // With the same bias on every preset, the shift is 20 whatever the mix of votes.
    for (int8_t& bias : engine.live.cRedAdditiveLSCompensationBias) bias = 20;
    engine.inputs.clsCorrection = correction;
    engine.inputs.clsMaps = &unity;
    // Correction 0 goes to slot 0 and correction 2 to slot 1.
    red[correction / 2] = engine.run(scene).usWBScales[0];
  }
  EXPECT_EQ(red[0], red[1] + 20);
}

TEST(QMRCCAWBExecute, MissingStatisticsAreRefused) {
  AwbEngine engine;
  QMRCC_AWB_LiveParams live = engine.live;
  engine.inputs.stats = {};
  // Called directly, since the return code is what matters here: statistics left empty must give
  // an error instead of being read.
  EXPECT_NE(QMRCC_AWB_Execute(&live, &engine.inputs, engine.context.get(), &engine.results), 0);
}

TEST(QMRCCAWBExecute, BrightestWindowBlendWithDefaultCellKeepsTheStandardScales) {
  // Unlike in greyWorldEngine, the brightest windows stay on, so the blend takes place.
  AwbEngine engine;
  engine.silenceVotes();  // grey world gives the standard scales
  engine.setLux(1);       // the blend cells of dim light keep the standard scales
  const QMRCC_AWB_Results& r = engine.run(kWarm);
  // Valid brightest-window scales show that there was something to blend, so equal results below
  // come from the cell's choice and not from a missing input.
  EXPECT_TRUE(engine.context->stPRMfinalScales.bIsValid);
  EXPECT_EQ(r.usWBScales[0], engine.context->temporal.stStdWBScales.usLocalRBScales[0]);
  EXPECT_EQ(r.usWBScales[1], engine.context->temporal.stStdWBScales.usLocalRBScales[1]);
}

}  // namespace
