/*
 * Tests the three buffers behind stabilization: the ERS block with its exposure shifts, the
 * quaternions of a frame and the stabilization matrix. They differ in how they are renewed: the
 * block and the matrix are rewritten in place, whereas the quaternions get a new buffer at each
 * fill and none when there is no data. The tests read the CPU-visible contents straight after an
 * update, with no command buffer involved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererStabilizationUniforms.h"

namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one; the early return is what avoids reading through a null buffer.
ZVERSUniform blockOf(const ZVRendererStabilizationUniforms& u) {
  ZVERSUniform block;
  EXPECT_TRUE(u.workingERSUniformsBuffer());
  if (!u.workingERSUniformsBuffer()) return block;
  EXPECT_EQ(u.workingERSUniformsBuffer()->length(), 16u);
  std::memcpy(&block, u.workingERSUniformsBuffer()->contents(), sizeof(block));
  return block;
}

ZVRendererOptionsState options(bool stabilization) {
  return ZVRendererOptionsState(
      platform::Value::dictionary({{std::string(kZVRendererStabilizationKey), platform::Value(stabilization)}}), 1, 1,
      false);
}

TEST(ZVRendererStabilizationUniforms, ExposureShiftIsHalfTheExposureOverTheFramePeriod) {
  // 8 ms in 16.16 at 29.97 fps: 4 / 33.3667.
  EXPECT_NEAR(ZVRendererStabilizationUniforms::computeErsExposureShiftForExposureTime(
                  8 * 65536, ZVRendererStabilizationUniforms::kERSFrameRate),
              0.11988, 5e-6);
  EXPECT_EQ(ZVRendererStabilizationUniforms::computeErsExposureShiftForExposureTime(0, 30), 0.0f);
  // At 25 frames per second a frame lasts 40000 microseconds, and the readout takes 0.9615 of it,
  // which is 38460.
  EXPECT_NEAR(ZVRendererStabilizationUniforms::getfFrameReadoutMicroSecondWithFPS(25), 0.9615 * 40000, 1e-6);
}

TEST(ZVRendererStabilizationUniforms, TheERSBlockFollowsStabilizationAndTheLensExposures) {
  const auto device = platform::gpu::Device::createSystemDefault();
  auto params = ZVSphericalImageParams::initWithMetalState(ZVRendererMetalState::initWithDevice(device), nullptr);
  ASSERT_TRUE(params);
  vrqpreInputParams front{}, back{};
  front.exposureTime = 8 * 65536;
  // Twice the front exposure, so the back shift must be twice the front one, and swapped lenses
  // would be noticed.
  back.exposureTime = 16 * 65536;
  params->setInputParamsFront(front);
  params->setInputParamsBack(back);

  ZVRendererStabilizationUniforms u(device);
  u.updateERSUniformsWithImageParams(params.get(), options(true));
  // Kept to show that later updates write to the same buffer.
  const platform::gpu::BufferPtr first = u.workingERSUniformsBuffer();
  ZVERSUniform b = blockOf(u);
  EXPECT_NEAR(b.frontExposureShift, 0.11988, 5e-6);
  EXPECT_NEAR(b.backExposureShift, 2 * 0.11988, 1e-5);
  EXPECT_EQ(b.ersEnabled, 1);
  EXPECT_FLOAT_EQ(b.ersRatio, 0.9615f);

  // Off: all zero, rewritten in the same buffer.
  u.updateERSUniformsWithImageParams(params.get(), options(false));
  b = blockOf(u);
  EXPECT_EQ(u.workingERSUniformsBuffer(), first);
  EXPECT_EQ(b.frontExposureShift, 0);
  EXPECT_EQ(b.backExposureShift, 0);
  EXPECT_EQ(b.ersEnabled, 0);
  EXPECT_EQ(b.ersRatio, 0);

  // No image parameters, stabilization on.
  u.updateERSUniformsWithImageParams(nullptr, options(true));
  // Missing image parameters only zero the two exposure shifts; the block still counts as enabled
  // and keeps its readout ratio.
  b = blockOf(u);
  EXPECT_EQ(b.frontExposureShift, 0);
  EXPECT_EQ(b.backExposureShift, 0);
  EXPECT_EQ(b.ersEnabled, 1);
  EXPECT_FLOAT_EQ(b.ersRatio, 0.9615f);
}

TEST(ZVRendererStabilizationUniforms, QuaternionsAreTheFramesRecordClampedAndAbsentWithoutData) {
  const auto device = platform::gpu::Device::createSystemDefault();
  constexpr size_t n = ZVERSStabilizationParser::kValuesPerFrame;
  std::vector<float> values(3 * n);
  // Every float holds its own index, so no two frames look alike: with 4080 / 4 = 1020 values to a
  // frame, frame 1 starts at 1020 and frame 2 at 2040.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  const auto parser = ZVERSStabilizationParser::initWithData(platform::ByteView(bytes));
  ASSERT_TRUE(parser);
  ZVRendererStabilizationUniforms u(device);

  struct Case {
    int64_t index;
    size_t frame;
  };
  // There are three frames, so index 99 is past the end and must be held at the last one, frame 2.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{99, 2}}) {
    SCOPED_TRACE(c.index);
    // Holding the old buffer keeps its memory in use, so a different pointer afterwards proves
    // that a new buffer was made and not that an address was reused.
    const platform::gpu::BufferPtr before = u.cumulativeQuatsBuffer();
    u.fillCumulativeQuatsForIndex(c.index, parser.get());
    const auto& buffer = u.cumulativeQuatsBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_NE(buffer, before);
    ASSERT_EQ(buffer->length(), 4080u);
    EXPECT_EQ(std::memcmp(buffer->contents(), values.data() + c.frame * n, 4080), 0);
  }

  u.fillCumulativeQuatsForIndex(std::nullopt, parser.get());
  EXPECT_FALSE(u.cumulativeQuatsBuffer());
  // Fills the buffer again first, so that the next call has something to clear. A leftover buffer
  // would apply an earlier frame's rotations.
  u.fillCumulativeQuatsForIndex(0, parser.get());
  u.fillCumulativeQuatsForIndex(0, nullptr);
  EXPECT_FALSE(u.cumulativeQuatsBuffer());
  const ZVERSStabilizationParser empty;
  u.fillCumulativeQuatsForIndex(0, &empty);
  EXPECT_FALSE(u.cumulativeQuatsBuffer());
}

TEST(ZVRendererStabilizationUniforms, TheMatrixBufferIsMadeOnceAndHoldsTheLastMatrix) {
  ZVRendererStabilizationUniforms u(platform::gpu::Device::createSystemDefault());
  platform::simd_float4x4 m{};
  const float* f = reinterpret_cast<const float*>(&m);
  float* w = reinterpret_cast<float*>(&m);
  for (int i = 0; i < 16; ++i) w[i] = static_cast<float>(i) * 0.5f;
  u.setStabilizationMatrix(m);
  const platform::gpu::BufferPtr first = u.stabilizationBuffer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->length(), 64u);
  EXPECT_EQ(first->label(), "StabilizationUniformBuffer");
  // Changes one element so that the second call has something new to write; a buffer filled only
  // at creation would still hold 2.5 here.
  w[5] = 42;
  u.setStabilizationMatrix(m);
  EXPECT_EQ(u.stabilizationBuffer(), first);
  // f points into m itself, so this compares with the matrix as last changed, including the 42.
  EXPECT_EQ(std::memcmp(first->contents(), f, 64), 0);
}

}  // namespace
