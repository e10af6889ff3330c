// The size, level and timing rules of the renderer, from worked examples: quality levels of
// inputs, working, export and punch texture sizes, writer sizes, the screen's punch aspect, frame
// numbers, the telemetry offset of a file and the ISOG delay.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

namespace {

using platform::Size;
using platform::media::Time;
using U = ZVSphericalUtilities;

// The rows chain three results: an equirectangular face of 1344 is level 5, because it exceeds
// level 4's 1280 but not level 5's own 1344, and level 5 exports 5376 × 2688. The flat rows
// (projection 9) keep the input as their face and go by other width limits: 3840 is level 3 there,
// while a cube face of 1440 is already level 6.
TEST(ZVSphericalUtilities, InputLevelsFacesAndExportSizes) {
  struct Case {
    const char* name;
    Size input;
    int64_t projection;
    // {0, 0} stands for a projection without a cube face; the level is then 0 and the export size
    // that of level 0.
    Size face;
    uint64_t level;
    Size exportSize;
  };
  // Equirectangular and stitched 3:2 inputs have a face of half the height (2688 / 2 = 1344, 1080
  // / 2 = 540), the EAC ones a face of the full height. Code 12 yields 1024 although its input is
  // 100 × 100, so the fallback does not depend on the input.
  const Case cases[] = {
      {"5.2K equirectangular", {5376, 2688}, 4, {1344, 1344}, 5, {5376, 2688}},
      {"5.7K equirectangular", {5760, 2880}, 4, {1440, 1440}, 6, {5888, 2944}},
      {"fisheye of height 1504", {3008, 1504}, 3, {720, 720}, 2, {3072, 1536}},
      {"front and back fisheyes", {1504, 1504}, 1, {720, 720}, 2, {3072, 1536}},
      {"EAC", {2880, 1920}, 6, {1920, 1920}, 6, {5888, 2944}},
      {"EAC with overlap", {1376, 1024}, 7, {1024, 1024}, 3, {4096, 2048}},
      {"stitched 3:2", {1620, 1080}, 5, {540, 540}, 1, {2176, 1088}},
      {"counted stitched has no face", {5760, 2880}, 8, {0, 0}, 0, {1408, 704}},
      {"unknown projection", {100, 100}, 12, {1024, 1024}, 3, {4096, 2048}},
      {"flat 5.3K", {5301, 2981}, 9, {5301, 2981}, 5, {5376, 2688}},
      {"flat just at a threshold", {2047, 1152}, 9, {2047, 1152}, 0, {1408, 704}},
      {"flat 4K", {3840, 2160}, 9, {3840, 2160}, 3, {4096, 2048}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U::calculateCubeMapSizeForInputSize(c.input, c.projection), c.face) << c.name;
    EXPECT_EQ(U::highestQualityLevelAvailableForInput(c.input, c.projection), c.level) << c.name;
    EXPECT_EQ(U::calculateExportSizeFromInput(c.input, c.projection), c.exportSize) << c.name;
  }
  // Without a projection, EAC.
  EXPECT_EQ(U::calculateExportSizeFromInput({2880, 1024}), (Size{4096, 2048}));
}

TEST(ZVSphericalUtilities, MaximumWorkingEquirectangularSize) {
  // 1504 × 1.9 + 63 = 2920.6 → 2920 → 2880 with the low six bits cleared.
  EXPECT_EQ(U::maxWorkingERPTextureSizeForFisheyeHeight(1504), (Size{2880, 1440}));
  // A height of 0 gives 63, which clearing the low six bits turns into 0. A height of −50 gives
  // −95 + 63 = −32; masked as a two's complement integer that would be 65472, so a negative value
  // has to be held at 0 first.
  EXPECT_EQ(U::maxWorkingERPTextureSizeForFisheyeHeight(0), (Size{0, 0}));
  EXPECT_EQ(U::maxWorkingERPTextureSizeForFisheyeHeight(-50), (Size{0, 0}));
  // Bits above 15 are cleared: the size stays below 65536.
  EXPECT_LT(U::maxWorkingERPTextureSizeForFisheyeHeight(1e12).width, 65536);
}

// Level 7 lies past the table and gets the row of level 0. Level 4 keeps the working and export
// tables apart: it works at 5376 × 2688 but exports 5120 × 2560.
TEST(ZVSphericalUtilities, LevelTablesAndCubeMapLevels) {
  struct Case {
    uint64_t level;
    double face;
    Size stitched, other, exportSize;
  };
  const Case cases[] = {
      {0, 360, {1152, 768}, {1408, 704}, {1408, 704}},
      {1, 540, {1920, 1280}, {2176, 1088}, {2176, 1088}},
      {4, 1280, {3840, 2560}, {5376, 2688}, {5120, 2560}},
      {6, 1440, {4608, 3072}, {5888, 2944}, {5888, 2944}},
      {7, 360, {1152, 768}, {1408, 704}, {1408, 704}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U::workingCubeMapTextureSizeForQualityLevel(c.level), (Size{c.face, c.face})) << c.level;
    // These three projections share the 3:2 working sizes (1152 / 768 = 1.5); the ones in the next
    // loop use 2:1.
    for (int64_t p : {5, 6, 7}) EXPECT_EQ(U::workingTextureSizeForQualityLevel(c.level, p), c.stitched) << c.level;
    for (int64_t p : {1, 3, 4, 9}) EXPECT_EQ(U::workingTextureSizeForQualityLevel(c.level, p), c.other) << c.level;
    EXPECT_EQ(U::exportSizeForQualityLevel(c.level), c.exportSize) << c.level;
  }
  // Strictly greater: a face of exactly a level's size is the level below.
  EXPECT_EQ(U::qualityLevelForCubeMapWidth(1344), 5u);
  // One pixel above a level's face moves to the next level: 1345 is 6 where 1344 is 5, and 361 is
  // 1 where 360 is 0.
  EXPECT_EQ(U::qualityLevelForCubeMapWidth(1345), 6u);
  EXPECT_EQ(U::qualityLevelForCubeMapWidth(1280), 4u);
  EXPECT_EQ(U::qualityLevelForCubeMapWidth(361), 1u);
  EXPECT_EQ(U::qualityLevelForCubeMapWidth(360), 0u);
  // Projection 7 takes its working size from the 3:2 column with 5 and 6, yet does not count as
  // stitched, so the column cannot be chosen by this predicate.
  EXPECT_FALSE(U::projectionIsStitched(7));
  EXPECT_TRUE(U::projectionIsStitched(8));
}

TEST(ZVSphericalUtilities, WorkingTextureSize) {
  // The input's face is 2880 (level 6, above 1): the level-1 face.
  EXPECT_EQ(U::calculateWorkingTextureSizeFromInput({2880, 2880}, 1, 7), (Size{540, 540}));
  // Allowed level not exceeded: the input's own face.
  EXPECT_EQ(U::calculateWorkingTextureSizeFromInput({2880, 2880}, 6, 7), (Size{2880, 2880}));
  // A stitched projection ignores the maximum level.
  EXPECT_EQ(U::calculateWorkingTextureSizeFromInput({2880, 1920}, 1, 6), (Size{1920, 1920}));
  // A flat input of width 1920 is level 0, which a maximum of 0 still allows, so it keeps its own
  // size.
  EXPECT_EQ(U::calculateWorkingTextureSizeFromInput({1920, 1080}, 0, 9), (Size{1920, 1080}));
  // Height 1504 has a face of 720, level 2. That is above the maximum of 1, so the face drops to
  // level 1's 540.
  EXPECT_EQ(U::calculateWorkingTextureSizeFromInput({3008, 1504}, 1, 3), (Size{540, 540}));
}

TEST(ZVSphericalUtilities, PunchAndWriterSizes) {
  // Working width 1024 is level 3, export height 2048; 2048 × 16/9 = 3640.9 → 3648.
  EXPECT_EQ(U::punchTextureFromWorkingTextureSize({1024, 1024}, 3), (Size{3648, 2048}));
  // Height stays 2048 and the code picks the ratio: 1 is 1:1, 2 is 4:3 and 5 is 5:4. Widths go up
  // to a multiple of 16, so 2048 × 4/3 = 2730.7 becomes 2736, while 2560 already is one.
  EXPECT_EQ(U::punchTextureFromWorkingTextureSize({1024, 1024}, 1), (Size{2048, 2048}));
  EXPECT_EQ(U::punchTextureFromWorkingTextureSize({1024, 1024}, 2), (Size{2736, 2048}));
  EXPECT_EQ(U::punchTextureFromWorkingTextureSize({1024, 1024}, 5), (Size{2560, 2048}));
  // Level 1 export height 1088 (a multiple of 16); an unknown code is 16:9.
  EXPECT_EQ(U::punchTextureFromWorkingTextureSize({500, 500}, 0), (Size{1936, 1088}));

  struct Flat {
    Size punch, out;
  };
  // The output height is 1080 from a punch height of 1080 up and 720 below, with the width
  // following the input's ratio: 1000 × 1000 becomes 720 × 720. A height of 0 must not be divided
  // by; its width comes out as 0.
  for (const Flat& f : {Flat{{1920, 1080}, {1920, 1080}}, Flat{{1280, 720}, {1280, 720}}, Flat{{1000, 1000}, {720, 720}},
                        Flat{{3840, 2160}, {1920, 1080}}, Flat{{100, 0}, {0, 720}}}) {
    // Both values of the flag must give the same size.
    EXPECT_EQ(U::writerOutputSizeForPunchInputSize(f.punch, true), f.out) << f.punch.width << "x" << f.punch.height;
    EXPECT_EQ(U::writerOutputSizeForPunchInputSize(f.punch, false), f.out);
  }

  EXPECT_EQ(U::writerERPOutputSizeForWorkingTextureSize({1440, 1440}, false), (Size{5888, 2944}));
  // The flag holds this output to 4096 × 2048, below the 5760 × 2880 that the down-sampling table
  // further down gives for the same height of 2944.
  EXPECT_EQ(U::writerERPOutputSizeForWorkingTextureSize({1440, 1440}, true), (Size{4096, 2048}));
  // Level 2 exports 3072 × 1536, which down-samples to 2880 × 1440.
  EXPECT_EQ(U::writerERPOutputSizeForWorkingTextureSize({720, 720}, true), (Size{2880, 1440}));
  // A face of 300 is level 0, which exports 1408 × 704; the smallest down-sampled size is 1440 ×
  // 720, so this output is slightly larger than the export size.
  EXPECT_EQ(U::writerERPOutputSizeForWorkingTextureSize({300, 300}, true), (Size{1440, 720}));

  struct Down {
    double height;
    Size out;
  };
  // Each height takes the largest step that does not exceed it: 2048 keeps 2048, but 2000 falls to
  // 1440. Below the lowest step the result stays at 720, unless the height is tested against a
  // step it reaches, as 1088 does with 1080.
  for (const Down& d : {Down{2944, {5760, 2880}}, Down{2800, {4992, 2496}}, Down{2048, {4096, 2048}},
                        Down{2000, {2880, 1440}}, Down{1088, {2160, 1080}}, Down{1000, {1440, 720}}}) {
    EXPECT_EQ(U::downSampledOutputSizeForERPInputSize({2 * d.height, d.height}), d.out) << d.height;
  }
  EXPECT_EQ(U::erpSizeFromCubeMapWidth(1024), (Size{4096, 2048}));
}

class ZVSphericalUtilitiesScreenTest : public ::testing::Test {
 protected:
  // The screen frame is static state of the utilities, so it is emptied after each test; otherwise
  // a later test in the same process would see the last screen set here.
  ~ZVSphericalUtilitiesScreenTest() override { U::setMainScreenFrame({}); }
};

TEST_F(ZVSphericalUtilitiesScreenTest, PunchAspectOfTheMainScreen) {
  struct Case {
    Size screen;
    uint64_t code;
  };
  // The longer side is divided by the shorter, so 1080 × 1920 gives the same code as 1920 × 1080.
  // The limit between codes 2 and 5 lies between 1.25 (1280 × 1024) and 1.18 (1180 × 1000). Too
  // wide a screen, 2560 × 1080 at 2.37, and a side of 0 both give 0.
  const Case cases[] = {
      {{1920, 1080}, 3}, {{1080, 1920}, 3}, {{1024, 768}, 2},  {{1280, 1024}, 2}, {{1000, 1000}, 1},
      {{1180, 1000}, 5}, {{2560, 1080}, 0}, {{0, 0}, 0},      {{1920, 0}, 0},
  };
  for (const Case& c : cases) {
    U::setMainScreenFrame({0, 0, c.screen});
    EXPECT_EQ(U::punchAspectRatioForDevice(), c.code) << c.screen.width << "x" << c.screen.height;
  }
  U::setMainScreenFrame({});
  EXPECT_EQ(U::mainScreenFrame(), platform::Rect{});
  EXPECT_EQ(U::punchAspectRatioForDevice(), 0u);
}

TEST(ZVSphericalUtilities, Device) {
  EXPECT_EQ(U::checkSupportLevelForDevice(), 2);
  // The amount depends on the machine running the test, so only its sign can be checked.
  EXPECT_GT(U::totalDeviceMemory(), 0.0f);
}

TEST(ZVSphericalUtilities, FrameNumbers) {
  struct Case {
    const char* name;
    Time time;
    bool presentation;
    Time offset;
    float rate;
    int32_t frame;
  };
  // A presentation time is rounded: 0.25 s × 2 = 0.5 gives 1. Other times get a millisecond added
  // and are rounded down: (0.49999 + 0.001) × 2 = 1.002 gives 1, while 0.401 × 2 = 0.802 gives 0.
  // The negative row needs a true floor, since −0.999 × 30 = −29.97 must give −30 and cutting off
  // the fraction would give −29. Results too large for 32 bits stop at INT32_MAX.
  const Case cases[] = {
      {"2.5 s at 2 fps, presentation time", Time::make(5, 2), true, Time::zero(), 2, 5},
      {"0.49999 s at 2 fps, a millisecond later", Time::make(49999, 100000), false, Time::zero(), 2, 1},
      {"0.49999 s at 2 fps, presentation time", Time::make(49999, 100000), true, Time::zero(), 2, 1},
      {"0.4 s at 2 fps", Time::make(4, 10), false, Time::zero(), 2, 0},
      {"halves round away from zero", Time::make(1, 4), true, Time::zero(), 2, 1},
      {"the offset is added", Time::make(1, 1), false, Time::make(1, 2), 30, 45},
      {"a negative time", Time::make(-1, 1), false, Time::zero(), 30, -30},
      {"a rate of 0", Time::make(3, 1), false, Time::zero(), 0, 0},
      {"an invalid time", Time::invalid(), true, Time::zero(), 30, 0},
      {"an infinite time", Time::positiveInfinity(), false, Time::zero(), 30, 0},
      {"beyond 32 bits", Time::make(int64_t{1} << 40, 1), false, Time::zero(), 30, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U::frameNumberForTime(c.time, c.presentation, c.offset, c.rate), c.frame) << c.name;
  }
}

TEST(ZVSphericalUtilities, TelemetryOffsetOfAFile) {
  using namespace MovaraQuickTime64Atom;
  using testsupport::TrackOptions;
  testsupport::TemporaryFolder folder;
  TrackOptions telemetry{MakeFourCC("meta"), 2, 10, 1000, 10000};
  telemetry.handlerName = "Zelvo MET";
  MovieAtom movie = testsupport::MakeMovie({{MakeFourCC("vide"), 1}, telemetry});
  // The second track is the telemetry one. The expected offset is the edit's 1001 over the time
  // scale of 10000, or 0.1001 s; the edit's length of 5000 plays no part in it.
  movie.Tracks()[1]->EnsureEdit()->SetDuration(5000, 1001);
  std::vector<uint8_t> bytes;
  movie.Write(bytes);
  testsupport::WriteFileBytes(folder / "t.mov", bytes);
  EXPECT_EQ(U::extractTelemetryOffsetFromURL(folder / "t.mov"), Time::make(1001, 10000));

  // A movie without a telemetry track, a missing file and no URL at all give an offset of zero, so
  // a caller cannot tell them from a real offset of zero.
  std::vector<uint8_t> plain;
  testsupport::MakeMovie({{MakeFourCC("vide"), 1}}).Write(plain);
  testsupport::WriteFileBytes(folder / "p.mov", plain);
  EXPECT_EQ(U::extractTelemetryOffsetFromURL(folder / "p.mov"), Time::zero());
  EXPECT_EQ(U::extractTelemetryOffsetFromURL(folder / "missing.mov"), Time::zero());
  EXPECT_EQ(U::extractTelemetryOffsetFromURL(std::nullopt), Time::zero());
}

// Around 30 frames per second the delay is two frames, 2 / 30 = 1/15 s, and 29.97 falls within
// that range. At 29, 31 and 60 it is a single frame.
TEST(ZVSphericalUtilities, IsogDelay) {
  EXPECT_FLOAT_EQ(U::computeIsogDelayUsingFrameRate(30), 1.0f / 15);
  EXPECT_FLOAT_EQ(U::computeIsogDelayUsingFrameRate(29.97f), 2 / 29.97f);
  EXPECT_FLOAT_EQ(U::computeIsogDelayUsingFrameRate(29), 1.0f / 29);
  EXPECT_FLOAT_EQ(U::computeIsogDelayUsingFrameRate(31), 1.0f / 31);
  EXPECT_FLOAT_EQ(U::computeIsogDelayUsingFrameRate(60), 1.0f / 60);
}

}  // namespace
