/*
 * Checks the block that wraps the white balance engine in an image pipeline. Defaults and
 * per-frame inputs go into awb::params, computeThumbnails reduces a planar image to a grid of
 * window averages, executeAWB runs the engine on that grid and writes scales back into the
 * parameters, and applyScales multiplies the image by them. The tests take these stages one at a
 * time with small inputs whose results can be worked out by hand. The last one compares checksums
 * of whole frames instead. Images hold the red, green and blue planes one after another, and a
 * scale of 256 means 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

// Parameters and context are initialised together because updateInputParams and executeAWB work on
// both.
struct Block {
  awb::params p;
  std::unique_ptr<QMRCC_AWB_Context> context = std::make_unique<QMRCC_AWB_Context>();
  Block() { awb::initAWB(&p, context.get()); }
};

// Gives all windows the same colour and marks them as fully unsaturated, so saturation cannot
// exclude any of them from the engine's work.
std::unique_ptr<awb::stats> uniformStats(uint16_t r, uint16_t g, uint16_t b) {
  auto s = std::make_unique<awb::stats>();
  std::fill(std::begin(s->r), std::end(s->r), r);
  std::fill(std::begin(s->g), std::end(s->g), g);
  std::fill(std::begin(s->b), std::end(s->b), b);
  std::fill(std::begin(s->noSat), std::end(s->noSat), uint16_t{65535});
  return s;
}

TEST(AwbBlock, InitSetsTheDefaults) {
  Block block;
  EXPECT_EQ(block.p.scaleR, 256);
  EXPECT_EQ(block.p.scaleB, 256);
  EXPECT_EQ(block.p.scaleR_D50tuning, 519);
  EXPECT_EQ(block.p.scaleB_D50tuning, 422);
  EXPECT_EQ(block.p.colorTemperature, 5000);
  EXPECT_EQ(block.p.callRate, 3);
  EXPECT_TRUE(block.p.usePRM);
  EXPECT_EQ(block.p.deltaColorTemp, 128);
  EXPECT_EQ(block.p.tint, 128);
  EXPECT_EQ(block.p.desat_slope, 512);
  EXPECT_EQ(block.p.nbCurrentFrame, 0u);
}

TEST(AwbBlock, EnsureSanityRepairsBothTuningScalesWhenEitherIsZero) {
  awb::params p;
  // One zero is enough to replace the pair. The valid blue 422 is not kept but becomes 495, so the
  // two tuning scales always belong together after a repair.
  p.scaleR_D50tuning = 0;
  p.scaleB_D50tuning = 422;
  awb::ensureSanity(&p);
  EXPECT_EQ(p.scaleR_D50tuning, 435);
  EXPECT_EQ(p.scaleB_D50tuning, 495);
}

TEST(AwbBlock, UpdateInputParamsCountsFramesAndQueriesTheSlope) {
  Block block;
  // The gain arrives with eight fractional bits, so 0x300 is stored as 3, while the exposure time
  // is stored unshifted. The last argument is an enable flag: 0 sets disable and 1 clears it.
  awb::updateInputParams(&block.p, {4000u << 8, 0x300}, block.context.get(), 100, 200, 0);
  EXPECT_EQ(block.p.exposureTime, 4000u << 8);
  EXPECT_EQ(block.p.gain, 3u);
  EXPECT_EQ(block.p.nbCurrentFrame, 1u);
  EXPECT_EQ(block.p.deltaColorTemp, 100);
  EXPECT_EQ(block.p.tint, 200);
  EXPECT_EQ(block.p.desat_slope, 512);
  EXPECT_TRUE(block.p.disable);
  EXPECT_EQ(block.context->temporal.luxLevel, awb::seedLuxLevel(4000u << 8, 3));
  // The 7 is a marker that a second seeding would overwrite.
  block.context->temporal.luxLevel = 7;
  awb::updateInputParams(&block.p, {4000u << 8, 0x300}, block.context.get(), 128, 128, 1);
  EXPECT_EQ(block.context->temporal.luxLevel, 7u) << "only the first frame seeds the lux level";
  EXPECT_FALSE(block.p.disable);
}

TEST(AwbBlock, ExecuteRemovesTheD50TuningWithSaturation) {
  Block block;
  // A tuning scale of 128 is one half, so removing it doubles red. The result, about 131070, has
  // to stop at 65535; cut to 16 bits it would wrap to 65534 and look almost right.
  block.p.scaleR_D50tuning = 128;
  const auto s = uniformStats(0xFFFF, 30000, 30000);
  EXPECT_EQ(awb::executeAWB(s.get(), &block.p, block.context.get(), 30, 45), 0);
  EXPECT_EQ(block.context->pstStatistics[0].usUnsaturatedRedAccum, 65535);
}

TEST(AwbBlock, ExecuteReportsTheScalesOfTheImageAndTheEngine) {
  Block block;
  const auto s = uniformStats(30000, 30000, 30000);
  ASSERT_EQ(awb::executeAWB(s.get(), &block.p, block.context.get(), 30, 45), 0);
  // These are the rounded inverses of the default tuning scales in 8-bit fixed point: 65795 / 519
  // gives 126 and 65747 / 422 gives 155. The engine sees statistics with the tuning removed, so
  // its scales are multiplied by the inverses to fit the image itself.
  const uint32_t iR = (519 / 2 + 65536) / 519, iB = (422 / 2 + 65536) / 422;
  EXPECT_EQ(block.p.scaleR, (iR * block.p.scaleR_resultsAWB + 128) >> 8);
  EXPECT_EQ(block.p.scaleB, (iB * block.p.scaleB_resultsAWB + 128) >> 8);
  EXPECT_EQ(block.p.scaleR_resultsAWB, block.context->temporal.results.usWBScales[0]);
  EXPECT_EQ(block.p.colorTemperature, block.context->temporal.results.colorTemperature);
}

TEST(AwbBlock, EngineFailureIsReportedAndKeepsTheParameters) {
  Block block;
  // A copy from before the call shows that a failed run leaves the previous scales and temperature
  // in use.
  const awb::params before = block.p;
  testing::internal::CaptureStderr();
  EXPECT_NE(awb::executeAWB(nullptr, &block.p, block.context.get(), 30, 45), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "awb::executeAWB: QMRCC_AWB_Execute failed. Abort.\n");
  EXPECT_EQ(block.p.scaleR, before.scaleR);
  EXPECT_EQ(block.p.colorTemperature, before.colorTemperature);
}

TEST(AwbBlock, ThumbnailsAverageWholeWindowsAndIgnoreTheRest) {
  struct Case {
    uint16_t width, height;
  };
  // The windows are 1 × 1, 2 × 2 and again 2 × 2 pixels. At 100 × 61 the grid covers just 90 × 60,
  // which leaves ten columns and one row over.
  for (const Case& c : {Case{45, 30}, Case{90, 60}, Case{100, 61}}) {
    const size_t n = size_t{c.width} * c.height;
    std::vector<uint16_t> image(3 * n);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        const bool outside = x >= 45 * (c.width / 45u) || y >= 30 * (c.height / 30u);
        // Leftover pixels get extreme values, 65535 in red and 0 in green, so that including even
        // one of them would change an average.
        image[y * c.width + x] = outside ? 65535 : static_cast<uint16_t>(1000 + x + 7 * y);
        image[n + y * c.width + x] = outside ? 0 : 500;
        // Blue alternates between a value above the saturation threshold of 58752 and one far
        // below it. In a 2 × 2 window two of four pixels stay unsaturated, which gives (2 × 65535
        // + 2) / 4 = 32768.
        image[2 * n + y * c.width + x] = (x + y) % 2 ? 60000 : 100;
      }
    auto s = std::make_unique<awb::stats>();
    awb::computeThumbnails(image.data(), c.height, c.width, s.get());
    const uint32_t ww = c.width / 45, wh = c.height / 30;
    // The samples are the first window, its right neighbour, the one diagonally below and the
    // last. Mixed-up rows and columns or a wrong stride would show in at least one of them.
    for (uint32_t i : {0u, 1u, 46u, 1349u}) {
      const uint32_t x0 = (i % 45) * ww, y0 = (i / 45) * wh;
      uint64_t sum = 0, unsaturated = 0;
      for (uint32_t y = y0; y < y0 + wh; ++y)
        for (uint32_t x = x0; x < x0 + ww; ++x) {
          sum += image[y * c.width + x];
          unsaturated += image[2 * n + y * c.width + x] < 58752;
        }
      const uint64_t N = uint64_t{ww} * wh;
      // Adding N / 2 before the division rounds to nearest. The first 2 × 2 window holds 1000,
      // 1001, 1007 and 1008, and 4016 / 4 is 1004.
      EXPECT_EQ(s->r[i], (sum + N / 2) / N) << c.width << "x" << c.height << " window " << i;
      EXPECT_EQ(s->g[i], 500);
      EXPECT_EQ(s->noSat[i], (unsaturated * 65535 + N / 2) / N) << c.width << "x" << c.height << " window " << i;
    }
  }
}

TEST(AwbBlock, ThumbnailsOfATooSmallImageAreZero) {
  std::vector<uint16_t> image(3 * 44 * 30, 1000);
  auto s = std::make_unique<awb::stats>();
  // At 44 columns a window would be zero pixels wide. The 7 shows that the old content is cleared
  // and not merely left in place.
  std::fill(std::begin(s->r), std::end(s->r), uint16_t{7});
  awb::computeThumbnails(image.data(), 30, 44, s.get());
  EXPECT_EQ(s->r[0], 0);
  EXPECT_EQ(s->noSat[1349], 0);
}

TEST(AwbBlock, SlidersMoveTheAppliedScales) {
  awb::params p;
  p.scaleR = p.scaleB = 512;
  p.deltaColorTemp = 200;
  p.tint = 128;
  p.desat_slope = 512;
  std::vector<uint16_t> image = iqtest::flatPlanarImage(2, 4, 256, 1000, 256);
  // The helper takes rows before columns, whereas applyScales takes the width first. With 2 × 4
  // pixels a plane has 8 values, so green starts at 8 and blue at 16. An input of 256 makes the
  // output equal to the scale applied.
  awb::applyScales(image.data(), 4, 2, p);
  EXPECT_EQ(image[0], 584);   // k = 1: 512 + 72
  EXPECT_EQ(image[8], 1000);  // green untouched
  EXPECT_EQ(image[16], 345);  // 512 − 72 × 2.3076923, truncated
}

TEST(AwbBlock, PlainScalingSaturates) {
  awb::params p;
  p.scaleR = 512;
  p.scaleB = 300;
  p.deltaColorTemp = p.tint = 128;
  std::vector<uint16_t> image = iqtest::flatPlanarImage(1, 2, 40000, 40000, 100);
  // Red would be 40000 × 512 / 256 = 80000 and is held at 65535. Blue is rounded: (30000 + 128) >>
  // 8 = 117.
  awb::applyScales_opt(image.data(), 2, 1, p);
  EXPECT_EQ(image[0], 65535);
  EXPECT_EQ(image[4], (100 * 300 + 128) >> 8);
}

TEST(AwbBlock, KneeOfTheRollOff) {
  // With the default slope the knee is 0xFFFF00 / (512 − m).
  for (uint32_t m : {0u, 1u, 100u, 200u, 255u})
    EXPECT_EQ(awb::highlightKnee(512, m), std::min(0xFFFF00u / (512 - m), 65535u)) << m;
  // It grows with the slope and never wraps; slopes not above the smaller scale leave no roll-off.
  uint32_t previous = 0;
  // The slopes start just above 256 and climb in steps of 13. A product overflowing 32 bits would
  // appear as a knee that drops below the previous one.
  for (uint32_t slope = 257; slope <= 4096; slope += 13) {
    const uint32_t knee = awb::highlightKnee(slope, 128);
    EXPECT_GE(knee, previous) << slope;
    previous = knee;
  }
  EXPECT_EQ(awb::highlightKnee(100, 100), 65535u);
  EXPECT_EQ(awb::highlightKnee(256, 0), 65535u);
}

TEST(AwbBlock, RollOffKeepsWhiteWhiteAndSurvivesZeroDivisors) {
  awb::params p;
  p.scaleR = 128;  // red lowered
  p.scaleB = 400;
  p.deltaColorTemp = p.tint = 128;
  p.desat_slope = 512;
  // White, a highlight without green, and a dark pixel.
  std::vector<uint16_t> planar = {65535, 65535, 1000,   // red
                                  65535, 0,     1000,   // green
                                  65535, 65535, 1000};  // blue
  // The smaller scale is 128, so with slope 512 the knee lies at 16776960 / 384 = 43690. The white
  // pixel is above it and the dark one at 1000 below. Plain scaling would turn the red of white
  // into 32768 and leave a colour cast.
  awb::applyScales(planar.data(), 3, 1, p);
  EXPECT_EQ(planar[0], 65535);  // white stays white
  EXPECT_EQ(planar[3], 65535);
  EXPECT_EQ(planar[6], 65535);
  EXPECT_EQ(planar[1], (65535u * 128 + 128) >> 8);  // no green: plain scaling
  EXPECT_EQ(planar[4], 0);
  EXPECT_EQ(planar[2], (1000 * 128 + 128) >> 8);  // below the knee
  EXPECT_EQ(planar[5], 1000);

  p.scaleR = 0;  // a zero scale and a slope at the scale: no division by zero
  p.desat_slope = 0;
  // Six values make two pixels with three planes, so index 0 is red and index 2 is green. Red
  // becomes 0 through its scale and green passes through unchanged.
  std::vector<uint16_t> again = {60000, 60000, 60000, 60000, 60000, 60000};
  awb::applyScales(again.data(), 2, 1, p);
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(again[2], 60000);
}

}  // namespace

namespace {

// Whole-frame output on a fixed textured frame, against the checksum recorded when the arithmetic
// was last changed on purpose: a faster form must give the same values bit for bit.
TEST(AwbBlock, WholeFrameScalingIsUnchanged) {
  struct Case {
    const char* what;
    uint16_t scaleR, scaleB;
    uint8_t tint;
    uint64_t expected;
  };
  // The checksums depend on the generated texture and the frame size as well as on the scaling. A
  // change to any of these requires new values, even when the arithmetic is untouched.
  const Case cases[] = {
      {"both channels raised", 300, 420, 128, 16267248590548559558u},
      {"red lowered: highlight roll-off", 200, 420, 128, 5685230323789017302u},
      {"blue lowered by the tint slider", 420, 250, 20, 9632191407321790062u},
  };
  constexpr uint16_t kRows = 192, kCols = 384;
  for (const Case& c : cases) {
    awb::params p;
    p.scaleR = c.scaleR;
    // The two colour sliders are given separately: temperature stays at its neutral 128 and tint
    // varies by case, so the third case also covers the slider path of applyScales.
    p.scaleB = c.scaleB;
    p.deltaColorTemp = 128;
    p.tint = c.tint;
    p.desat_slope = 512;
    std::vector<uint16_t> image = iqtest::texturedPlanarImage(kRows, kCols);
    awb::applyScales(image.data(), kCols, kRows, p);
    EXPECT_EQ(iqtest::checksum(image), c.expected) << c.what;
  }
}

}  // namespace
