/*
 * Checks how detected faces steer the white balance. Face rectangles select windows of the
 * statistics grid, the local scales there give skin ratios, a model turns those into corrected
 * scales, and a fusion step weighs the result against the standard scales. The steps share one
 * FD_tsForAWB, which a test fills through FD_SetParamsForAWB or by hand before it calls a step.
 * The FaceFixture tests cover the way from rectangles to skin ratios on an engine that has already
 * run, while the FaceCorrection tests set skin ratios or corrected scales directly and check the
 * arithmetic after them.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_FaceDetection.h"

#include <gtest/gtest.h>

#include "ZelvoIQ_QMR/support/AwbEngine.h"

namespace {

using iqtest::AwbEngine;
using iqtest::AwbScene;

struct FaceFixture : testing::Test {
  AwbEngine engine;
  FD_tsForAWB fd{};
  FD_tsFace faces[FD_NB_FACES] = {};
  const QMRCC_AWB_Window window{0, 0, 45, 30};  // one thumbnail pixel per window

  void SetUp() override {
    // The parameters are loaded into fd first, then the engine runs one scene so that the context
    // holds local scales. The face tests need both: the limits in fd and the windows in the
    // context.
    FD_SetParamsForAWB(&QMRCC_AWB_getDefaultLiveParams()->stFaceDetectionParameters, engine.context.get(), &fd);
    engine.run(AwbScene::withScales(300, 700));
  }
};

TEST_F(FaceFixture, DefaultParametersAreValid) {
  EXPECT_EQ(fd.usParamsValid, 1);
  EXPECT_EQ(fd.uiBlendMode, 2u);
  EXPECT_EQ(fd.llModel[0], 187);
  EXPECT_EQ(fd.llModel[7], -1830);
  EXPECT_EQ(fd.minNbOfStatForFD, 3);
}

TEST_F(FaceFixture, OnlyEnabledFacesOfTheKnownTypesCount) {
  struct Case {
    uint32_t type;
    uint8_t enabled;
    uint16_t width;
    bool counts;
  };
  for (const Case& c : {Case{1, 1, 4, true}, Case{2, 1, 4, true}, Case{0, 1, 4, false}, Case{3, 1, 4, false},
                        Case{1, 0, 4, false}, Case{1, 1, 0, false}}) {
    // The fields are x, y, width, height, type and enabled flag, in that order. At one pixel per
    // window a 4 × 4 face covers more than the three-window minimum, so a zero count can come only
    // from the type, the flag or the zero width.
    faces[0] = {10, 10, c.width, 4, c.type, c.enabled};
    FD_ComputeGbGrRatiosFromFaces(&fd, faces, &window, engine.context.get());
    EXPECT_EQ(fd.usNbStats != 0, c.counts) << "type " << c.type << " enabled " << int(c.enabled);
  }
}

TEST_F(FaceFixture, MoreThanTheMinimumNumberOfWindowsIsNeeded) {
  // One row of windows (rows r0 up to but not including r1), three or four columns wide.
  for (uint16_t width : {3, 4}) {
    // Height 2 yields a single row, so the width is the number of windows. Three windows merely
    // reach minNbOfStatForFD and are dropped to 0, while four exceed it and are kept: the
    // comparison is strict.
    faces[0] = {10, 10, width, 2, 1, 1};
    FD_ComputeGbGrRatiosFromFaces(&fd, faces, &window, engine.context.get());
    EXPECT_EQ(fd.usNbStats, width == 3 ? 0 : 4) << width;
    if (width == 4) {
      // The scene has the same scales everywhere, so the skin ratios must equal those of window 0
      // and the variance must be 0.
      EXPECT_EQ(fd.uiSkinGr, engine.localScales(0).usLocalRBScales[0]);
      EXPECT_EQ(fd.uiSkinGb, engine.localScales(0).usLocalRBScales[1]);
      EXPECT_EQ(fd.usVariance, 0);
    }
  }
}

TEST_F(FaceFixture, FacePastTheRightEdgeIsClipped) {
  faces[0] = {35, 10, 40, 2, 1, 1};  // x = W − 10, width 40: clipped to 10
  FD_ComputeGbGrRatiosFromFaces(&fd, faces, &window, engine.context.get());
  EXPECT_EQ(fd.usNbStats, 10);
  const QMRCC_AWB_Window wide{0, 0, 400, 300};
  faces[0] = {390, 290, 2000, 2000, 1, 1};  // near the corner of a large thumbnail: no index past the grid
  FD_ComputeGbGrRatiosFromFaces(&fd, faces, &wide, engine.context.get());
  // 1350 is the whole grid of 45 × 30 windows, so a larger count would mean that windows outside
  // it were read.
  EXPECT_LE(fd.usNbStats, 1350);
}

TEST_F(FaceFixture, TooSmallWindowAddsNothing) {
  // Ten pixels across 45 columns leave less than one whole pixel per window, so the face has no
  // window to select even though it fills the thumbnail.
  const QMRCC_AWB_Window tiny{0, 0, 10, 10};
  faces[0] = {0, 0, 10, 10, 1, 1};
  FD_ComputeGbGrRatiosFromFaces(&fd, faces, &tiny, engine.context.get());
  EXPECT_EQ(fd.usNbStats, 0);
}

TEST(FaceCorrection, DefaultModeMapsNeutralSkinTo470And123) {
  FD_tsForAWB fd{};
  const AWB_tsFaceDetectionParameters& p = QMRCC_AWB_getDefaultLiveParams()->stFaceDetectionParameters;
  AwbEngine engine;
  FD_SetParamsForAWB(&p, engine.context.get(), &fd);
  // At 256 for both ratios the terms of the model share one factor, so blue is the sum of its
  // coefficients: 1733 + 748 − 528 − 1830 = 123.
  fd.uiSkinGr = fd.uiSkinGb = 256;
  FD_ComputeCorrectionScales(&fd);
  EXPECT_EQ(fd.uiCorrectedGr, 470u);
  EXPECT_EQ(fd.uiCorrectedGb, 123u);
}

TEST(FaceCorrection, FusionByMode) {
  AwbEngine engine;
  FD_tsForAWB fd{};
  FD_SetParamsForAWB(&QMRCC_AWB_getDefaultLiveParams()->stFaceDetectionParameters, engine.context.get(), &fd);
  // Mode, window count and skin ratios are set anew on each call because fd is shared between the
  // cases. The corrected scales are not computed here; the fusion derives them from the skin
  // ratios itself.
  const auto fuse = [&](uint32_t mode, uint16_t nbStats, uint16_t sr, uint16_t sb) {
    fd.uiBlendMode = mode;
    fd.usNbStats = nbStats;
    fd.uiSkinGr = fd.uiSkinGb = 256;  // corrected (470, 123)
    FD_ComputeFusionOfStandardWithFaceDetection(&fd, sr, sb);
    return std::pair<int, int>(fd.usBlendedGr, fd.usBlendedGb);
  };
  EXPECT_EQ(fuse(1, 0, 400, 500), std::make_pair(400, 500)) << "no face keeps the standard scales";
  EXPECT_EQ(fuse(0, 5, 400, 500), std::make_pair(470, 123));
  EXPECT_EQ(fuse(1, 5, 470 + 85, 123), std::make_pair(470, 123)) << "far apart: the face wins";
  EXPECT_EQ(fuse(1, 5, 470, 123), std::make_pair(470, 123)) << "equal: their average";
  // The scales are 40 apart in blue. Their average is (123 + 163) / 2 = 143, and the expected 133
  // lies between it and the corrected 123, so the face still pulls at this distance.
  EXPECT_EQ(fuse(1, 5, 470, 163), std::make_pair(470, 133)) << "close: mostly the average";
}

TEST(FaceCorrection, EmptyRangesDoNotDivideByZero) {
  AwbEngine engine;
  FD_tsForAWB fd{};
  AWB_tsFaceDetectionParameters p = QMRCC_AWB_getDefaultLiveParams()->stFaceDetectionParameters;
  // Each pair of limits collapses to a single value, which makes the width of its interpolation
  // range zero. The parameters are a local copy, so the shared defaults stay as they are for other
  // tests.
  p.xminForStdVsFD = p.xmaxForStdVsFD = 40;
  p.minDistForDistanceToLearned = p.maxDistForDistanceToLearned = 30;
  p.minDistNbForPixNbFromFace = p.maxDistNbForPixNbFromFace = 3;
  FD_SetParamsForAWB(&p, engine.context.get(), &fd);
  fd.usNbStats = 5;
  fd.uiSkinGr = fd.uiSkinGb = 256;
  FD_ComputeFusionOfStandardWithFaceDetection(&fd, 400, 200);
  // The plain average is expected in both channels: (470 + 400) >> 1 = 435 and (123 + 200) >> 1 =
  // 161.
  EXPECT_EQ(fd.usBlendedGr, (470 + 400) >> 1);
  EXPECT_EQ(fd.usBlendedGb, (123 + 200) >> 1);
}

TEST(FaceCorrection, DistanceToTheNearestLearnedNeutral) {
  FD_tsForAWB fd{};
  for (int i = 0; i < 6; ++i) {
    fd.uiNeutralGrs[i] = 100 * (i + 1);
    fd.uiNeutralGbs[i] = 100;
  }
  // The nearest neutral is (300, 100), with gaps of 10 and 20. The distance is the larger gap, 20,
  // not the sum of 30 or the Euclidean 22.
  fd.uiCorrectedGr = 310;
  fd.uiCorrectedGb = 120;
  FD_ComputeDistanceOfCorrectionScalesFromLearned(&fd);
  EXPECT_EQ(fd.usDistanceToLearned, 20);
  fd.uiCorrectedGr = 300;
  fd.uiCorrectedGb = 100;
  FD_ComputeDistanceOfCorrectionScalesFromLearned(&fd);
  EXPECT_EQ(fd.usDistanceToLearned, 1) << "0 is reported as 1";
}

// Skin (200, 200) takes the default model below zero for blue: (2 × (1733 × 200 + 748 × 200 −
// 528 × 156 − 1830 × 256) + 256) / 512 = −212. The result is kept wrapped in its 32 bits, and the
// later steps read it back as the signed −212, not as 0.
TEST(FaceCorrection, ModelBelowZeroIsKeptSignedThroughDistanceAndFusion) {
  AwbEngine engine;
  FD_tsForAWB fd{};
  FD_SetParamsForAWB(&QMRCC_AWB_getDefaultLiveParams()->stFaceDetectionParameters, engine.context.get(), &fd);
  fd.uiSkinGr = fd.uiSkinGb = 200;
  FD_ComputeCorrectionScales(&fd);
  EXPECT_EQ(fd.uiCorrectedGr, 433u);
  // The quotient is about −212.97, so −212 also fixes the rounding: division truncates toward
  // zero, whereas an arithmetic right shift would give −213.
  EXPECT_EQ(static_cast<int32_t>(fd.uiCorrectedGb), -212);

  // Known neutrals replace those loaded from the parameters. The blue gap of 312 outweighs the red
  // gap to the nearest neutral; a blue clamped to 0 would give 100 instead.
  for (int i = 0; i < 6; ++i) {
    fd.uiNeutralGrs[i] = 100 * (i + 1);
    fd.uiNeutralGbs[i] = 100;
  }
  FD_ComputeDistanceOfCorrectionScalesFromLearned(&fd);
  EXPECT_EQ(fd.usDistanceToLearned, 312) << "max(|433 - 400|, |-212 - 100|)";

  // Mode 1, standard scales (433, 100): the 16-bit corrected blue (65324) is far from 100, so the
  // corrected scales win outright.
  fd.uiBlendMode = 1;
  fd.usNbStats = 5;
  FD_ComputeFusionOfStandardWithFaceDetection(&fd, 433, 100);
  EXPECT_EQ(fd.usBlendedGr, 433);
  EXPECT_EQ(fd.usBlendedGb, static_cast<uint16_t>(-212));
  EXPECT_EQ(fd.usDistanceToLearned, 312) << "the fusion measured the same distance";
}

TEST(FaceCorrection, ResetRestoresTheNeutralResults) {
  FD_tsForAWB fd{};
  // The mode is a setting and not a result, so the reset has to leave it alone. The other fields
  // start at zero, which shows that the values 256 and 1000 come from the reset.
  fd.uiBlendMode = 1;
  FD_ResetResults(&fd);
  EXPECT_EQ(fd.uiSkinGr, 256u);
  EXPECT_EQ(fd.uiCorrectedGb, 256u);
  EXPECT_EQ(fd.usVariance, 1000);
  EXPECT_EQ(fd.usDistanceToLearned, 1000);
  EXPECT_EQ(fd.usBlendedGr, 256);
  EXPECT_EQ(fd.uiBlendMode, 1u);
}

}  // namespace
