/*
 * Exercises the white balance state from GPU statistics to the 80-byte block a shader reads.
 * Statistics arrive as a 45x30 thumbnail, are split into four planes and fed to the wrapper
 * together with lens records and slider values. The wrapper's integer gains and matrix are then
 * converted to floats in a buffer owned by the post-stitch parameters, and that buffer is made
 * once and rewritten in place. The tests also cover the first-render flag, since results otherwise
 * depend on the updates that came before.
 */
#include "OmniraKit/Renderer/ZVRendererAWBState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

std::shared_ptr<ZVRendererMetalState> metalState() {
  return ZVRendererMetalState::initWithDevice(platform::gpu::Device::createSystemDefault());
}

// The image size divides evenly into the 45x30 windows, 30 pixels each way. The two 128s are the
// starting colour temperature delta and tint, in that order.
std::shared_ptr<ZVRendererAWBState> awbState() {
  return ZVRendererAWBState::initWithMetalState(metalState(), {1350, 900}, 128, 128);
}

// The length check matters because the copy trusts the buffer to hold a whole block: 4 scales, 12
// matrix floats, the threshold and 3 more floats make 20 floats, or 80 bytes.
ZVAWBAndColorCorrection blockOf(const platform::gpu::BufferPtr& buffer) {
  ZVAWBAndColorCorrection block{};
  EXPECT_EQ(buffer->length(), 80u);
  std::memcpy(&block, buffer->contents(), sizeof(block));
  return block;
}

// A statistics thumbnail as the GPU copies it: every texel R, G, B, isNotSat.
platform::gpu::BufferPtr statsBuffer(uint16_t r, uint16_t g, uint16_t b, uint16_t notSat) {
  std::vector<uint16_t> texels;
  // 1350 texels are 45 x 30 windows, so the buffer is 1350 x 4 x 2 = 10800 bytes, the full size an
  // update needs before it reads anything.
  for (int i = 0; i < 1350; ++i) texels.insert(texels.end(), {r, g, b, notSat});
  return platform::gpu::Device::createSystemDefault()->newBuffer(texels.data(), texels.size() * 2);
}

// The table fits 65535 * 256 / (512 - smaller), truncated, limited to 0..65535 and divided by
// 65536. For 128 that is 16776960 / 384 = 43690. At 512 the divisor vanishes and the upper limit
// applies; above it the quotient turns negative and gives 0.
TEST(ZVRendererAWBState, ThresholdFollowsTheSmallerGain) {
  struct {
    uint16_t smaller;
    float thresh;
  } const cases[] = {
      {0, 32767 / 65536.0f},         // 0.4999847
      {128, 43690 / 65536.0f},       //
      {256, 65535 / 65536.0f},       // q = 65535 exactly
      {300, 65535 / 65536.0f},       // q = 79136 is above 65535
      {511, 65535 / 65536.0f},       //
      {512, 65535 / 65536.0f},       // no divisor: the limit from below, no crash
      {513, 0}, {600, 0}, {65535, 0},  // negative q
  };
  // Exact comparison is sound here because a 16-bit integer divided by 65536 has an exact float
  // value.
  for (const auto& c : cases) EXPECT_EQ(ZVRendererAWBState::thresholdForSmallerGain(c.smaller), c.thresh) << c.smaller;
  EXPECT_FLOAT_EQ(ZVRendererAWBState::thresholdForSmallerGain(0), 0.4999847f);
}

TEST(ZVRendererAWBState, ResultsBecomeScalesOverTheColumnsOfTheMatrixDividedBy511) {
  auto state = awbState();
  awb::params p = state->awbWrapper()->params();
  p.scaleR = 300;
  p.scaleB = 400;
  // Distinct entries, one of them negative, make a transposed or sign-damaged copy visible.
  const int16_t c[9] = {511, 2, 3, -4, 512, 6, 7, 8, 1022};
  std::memcpy(p.colorMatrix, c, sizeof(c));
  state->awbWrapper()->setParams(p);

  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  state->updateAWBScalesAndColorCorrectionMatrixWithPostStitchParams(params);
  ASSERT_TRUE(params->awbParamsBuffer());
  const ZVAWBAndColorCorrection block = blockOf(params->awbParamsBuffer());
  // Gains are in units of 1/256, so 300 becomes 1.171875 and 400 becomes 1.5625, while green stays
  // at 1 and the fourth slot is 0.
  const float scales[4] = {1.171875f, 1, 1.5625f, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block.rgbScales[i], scales[i]) << i;
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row)
      EXPECT_EQ(block.colorMatrix[4 * column + row], c[3 * row + column] / 511.0f) << row << "," << column;
    EXPECT_EQ(block.colorMatrix[4 * column + 3], 0.0f) << "padding of column " << column;
  }
  EXPECT_EQ(block.colorMatrix[0], 1.0f);
  EXPECT_FLOAT_EQ(block.colorMatrix[5], 1.0019569f);
  // The smaller gain is 300, whose quotient of 79136 is held at 65535.
  EXPECT_EQ(block.thresh, 65535 / 65536.0f);
  const ZVAWBAndColorCorrection held = state->awbAndColorCorrection();
  EXPECT_EQ(std::memcmp(&block, &held, 80), 0) << "the buffer holds the block";

  // Later conversions rewrite the same buffer.
  const auto buffer = params->awbParamsBuffer();
  // Red is now the smaller gain at 0, which brings the threshold down to about one half and proves
  // that the shared buffer was really rewritten.
  p.scaleR = 0;
  state->awbWrapper()->setParams(p);
  state->updateAWBScalesAndColorCorrectionMatrixWithPostStitchParams(params);
  EXPECT_EQ(params->awbParamsBuffer(), buffer);
  EXPECT_FLOAT_EQ(blockOf(buffer).thresh, 0.4999847f);
}

TEST(ZVRendererAWBState, TheBlockStartsAsTheIdentityRecord) {
  auto state = awbState();
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  state->createAWBParamsBufferForPostStitchParams(params);
  const ZVAWBAndColorCorrection block = blockOf(params->awbParamsBuffer());
  // Exact ones, unlike the 512 / 511 that converting the wrapper's starting matrix would give. The
  // comparison is by bytes, so the three floats after the threshold must be zero as well.
  const float identity[20] = {1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 65535 / 65536.0f, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&block, identity, 80), 0);
  const auto buffer = params->awbParamsBuffer();
  state->createAWBParamsBufferForPostStitchParams(params);
  EXPECT_EQ(params->awbParamsBuffer(), buffer) << "made once";
  // Null parameters have to be tolerated; the check is simply that the call returns.
  state->createAWBParamsBufferForPostStitchParams(nullptr);
}

TEST(ZVRendererAWBState, EachTexelOfTheThumbnailGoesToItsWindowInTheFourPlanes) {
  auto state = awbState();
  std::vector<uint16_t> s(4 * 1350);
  // The largest value is 5399 * 7 + 1 = 37794, so nothing wraps in 16 bits and each sample is
  // unique. A swapped channel or a shifted window cannot go unnoticed.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(i * 7 + 1);
  auto buffer = platform::gpu::Device::createSystemDefault()->newBuffer(s.data(), s.size() * 2);
  state->updateAWBWithStatsBuffer(buffer, {}, {}, nullptr, false);
  const awb::stats stats = state->awbStats();
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 45; ++x) {
      // Window index and sample index advance together, t = 4 * w. At y = 1, x = 2 the window is
      // 47 and its red sample is at 188.
      const uint32_t w = 45 * y + x, t = 180 * y + 4 * x;
      ASSERT_EQ(stats.r[w], s[t]) << y << "," << x;
      ASSERT_EQ(stats.g[w], s[t + 1]);
      ASSERT_EQ(stats.b[w], s[t + 2]);
      ASSERT_EQ(stats.noSat[w], s[t + 3]);
    }
  }

  // A buffer the thumbnail does not fill is not read; the last statistics stay.
  auto shortBuffer = platform::gpu::Device::createSystemDefault()->newBuffer(100);
  state->updateAWBWithStatsBuffer(shortBuffer, {}, {}, nullptr, false);
  state->updateAWBWithStatsBuffer(nullptr, {}, {}, nullptr, false);
  // Compared as a whole after both the short and the null buffer, so a partial overwrite of any
  // plane would show.
  const awb::stats kept = state->awbStats();
  EXPECT_EQ(std::memcmp(&kept, &stats, sizeof(stats)), 0);
}

TEST(ZVRendererAWBState, FirstRenderIsHandedOverOnTheFirstUpdateAndAfterAReset) {
  auto stats1 = statsBuffer(12000, 30000, 42000, 65535);
  auto stats2 = statsBuffer(40000, 30000, 15000, 65535);
  vrqpreInputParams lens{};
  lens.gain = 92564;
  lens.exposureTime = 2184500;

  // Each run starts from a new state, so the sequences cannot influence one another. The flag must
  // drop after the first update and stay down, even after an update that asks for a reset.
  auto run = [&](std::vector<std::pair<platform::gpu::BufferPtr, bool>> updates) {
    auto state = awbState();
    EXPECT_TRUE(state->isFirstRender());
    for (const auto& [buffer, reset] : updates) {
      state->updateAWBWithStatsBuffer(buffer, lens, lens, nullptr, reset);
      EXPECT_FALSE(state->isFirstRender());
    }
    return state->awbWrapper()->params();
  };
  const awb::params fresh = run({{stats2, false}});
  const awb::params smoothed = run({{stats1, false}, {stats2, false}});
  const awb::params reset = run({{stats1, false}, {stats2, true}});
  // A reset update starts as a first one: same results as a fresh state's first update.
  EXPECT_EQ(reset.scaleR, fresh.scaleR);
  EXPECT_EQ(reset.scaleB, fresh.scaleB);
  EXPECT_EQ(reset.colorTemperature, fresh.colorTemperature);
  // One differing gain is enough. Without this check the reset comparison would also pass with an
  // engine that kept no memory at all.
  EXPECT_TRUE(smoothed.scaleR != fresh.scaleR || smoothed.scaleB != fresh.scaleB)
      << "without a reset the engine carries the first frame over";
}

TEST(ZVRendererAWBState, LensRecordsAndSlidersReachTheWrapper) {
  auto state = ZVRendererAWBState::initWithMetalState(metalState(), {1350, 900}, 100, 150);
  vrqpreInputParams front{}, back{};
  front.exposureTime = 1000;
  back.exposureTime = 3001;
  back.gain = 256 * 77;
  // No statistics are supplied, yet the lens means and slider values must still reach the wrapper.
  // The mean of 1000 and 3001 is 2000.5, truncated to 2000.
  state->updateAWBWithStatsBuffer(nullptr, front, back, nullptr, false);
  EXPECT_EQ(state->awbWrapper()->exposureTime(), 2000u);
  EXPECT_EQ(state->awbWrapper()->deltaColorTemp(), 100);
  EXPECT_EQ(state->awbWrapper()->tint(), 150);
  EXPECT_EQ(state->colorTemperature(), state->awbWrapper()->colorTemperature());
}

TEST(ZVRendererAWBState, WindowSizesAndThumbnailData) {
  auto state = ZVRendererAWBState::initWithMetalState(metalState(), {1350, 900}, 128, 128);
  EXPECT_EQ(state->nPixPerWinX(), 30);
  // 900 rows over 30 windows and 1350 columns over 45 windows both give 30 pixels per window.
  EXPECT_EQ(state->nPixPerWinY(), 30);
  const auto& buffer = state->awbThumbDataBuffer();
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->length(), 16u);
  // The thumbnail record is read as raw 32-bit words, which checks the last entry to the bit
  // without any float rounding.
  uint32_t words[4];
  std::memcpy(words, buffer->contents(), 16);
  EXPECT_EQ(words[0], 30u);
  EXPECT_EQ(words[1], 30u);
  EXPECT_EQ(words[2], 900u);
  EXPECT_EQ(words[3], 0x3F6580E5u);
  EXPECT_EQ(state->awbTextureSize(), (platform::Size{1350, 900}));
}

TEST(ZVRendererAWBState, ReportListsTheWrapperValues) {
  auto state = awbState();
  const std::string report = state->awbStatsString();
  // rfind with position 0 can match at the very start alone, so this is a prefix test. No update
  // has run, and the values below are the wrapper's starting ones.
  EXPECT_EQ(report.rfind("Ref Results of dump \n=================== \n \nimage width and height 1350 900 \n \n", 0), 0u);
  EXPECT_NE(report.find("io_params->awb.colorTemperature\t 5000 \n"), std::string::npos);
  EXPECT_NE(report.find("io_params->awb.colorMatrix[9]: \n    512 0 0 0 512 0 0 0 512 \n\n"), std::string::npos);
  EXPECT_NE(report.find("io_params->awb.tint\t\t 128 \n"), std::string::npos);
  // The report has to end with a number, a space and one newline, with no blank line after it.
  EXPECT_EQ(report.substr(report.size() - 4), "28 \n");
}

}  // namespace
