/*
 * Covers the sharpening state: how its kernel weights, edge factor and slider value are computed,
 * how these reach the parameter buffers, and when the enhancement mask texture is made. A state is
 * created from a slider value, then updated with both lenses' gain and exposure, and it writes its
 * results into buffers owned by a separate parameter object. The last test goes through the
 * image-quality state, which passes updates on to a sharpening state if it has one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererSharpenState.h"

namespace {

// Sets just the two values the tests vary; the rest of the structure is zeroed.
vrqpreInputParams lens(uint32_t gain, uint32_t exposureTime) {
  vrqpreInputParams p{};
  p.gain = gain;
  p.exposureTime = exposureTime;
  return p;
}

// Copies the floats out of the buffer, which must hold at least n * 4 bytes, so later rewrites of
// the same buffer do not change the result.
std::vector<float> floatsOf(const platform::gpu::BufferPtr& b, size_t n) {
  std::vector<float> v(n);
  std::memcpy(v.data(), b->contents(), n * sizeof(float));
  return v;
}

// The first three entries are the weights at distance 0, 1 and 2, and the last two repeat entries
// 1 and 0. The sum counts both sides of the centre: 0.4026 + 2 * 0.2442 + 2 * 0.0545 = 1.
TEST(ZVRendererSharpenState, GaussianWeightsOfRadiusTwoSumToOneWithTheCentreCountedOnce) {
  const std::vector<float> w = ZVRendererSharpenState::gaussianWeights(2);
  ASSERT_EQ(w.size(), 5u);
  EXPECT_NEAR(w[0], 0.4026, 1e-4);
  EXPECT_NEAR(w[1], 0.2442, 1e-4);
  EXPECT_NEAR(w[2], 0.0545, 1e-4);
  EXPECT_NEAR(w[0] + 2 * w[1] + 2 * w[2], 1.0, 1e-6);
  EXPECT_EQ(w[3], w[1]);
  EXPECT_EQ(w[4], w[0]);
  RendererTestBed bed(true);
  const auto state = ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 128);
  const std::array<float, 5> expected = {w[0], w[1], w[2], w[1], w[0]};
  EXPECT_EQ(state->sharpenKernelValues(), expected);
}

// The level is L = (maxVal + 128) / 256 in integers. The rows fit L - 1 when edges are increased
// and 1 / L - 1 otherwise: 512 gives L = 2, thus 1 or -0.5. A maxVal of 100 gives 228 / 256 = 0,
// which must yield 0 before a division by L.
TEST(ZVRendererSharpenState, EdgeFactorFromTheLargestValue) {
  struct Row {
    uint16_t maxVal;
    bool increaseEdges;
    float factor;
  };
  const Row rows[] = {
      {512, true, 1.0f}, {512, false, -0.5f}, {384, true, 1.0f},  // (384 + 128) / 256 = 2
      {383, true, 0.0f},                                           // integer division: 1
      {1024, false, 0.25f - 1},                                    // L = 4
      {100, false, 0.0f},                                          // L = 0: no change, no division
  };
  for (const Row& r : rows)
    EXPECT_FLOAT_EQ(ZVRendererSharpenState::edgeFactor(r.maxVal, r.increaseEdges), r.factor)
        << r.maxVal << " " << r.increaseEdges;
}

TEST(ZVRendererSharpenState, NewFormBuffersCarryWeightsIntensityEdgeFactorAndLumaWeights) {
  RendererTestBed bed(true);
  const auto state = ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 128);
  state->updateNewSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), nullptr);  // nothing to write
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  state->updateNewSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  const auto buffer = params->testNewSharpeningParamsBuffer();
  ASSERT_TRUE(buffer);
  // Five floats: three kernel weights, the intensity and the edge factor. The shader side must
  // agree with this layout, so the order is checked value by value.
  EXPECT_EQ(buffer->length(), 20u);
  const std::vector<float> v = floatsOf(buffer, 5);
  const std::vector<float> w = ZVRendererSharpenState::gaussianWeights(2);
  EXPECT_EQ(v[0], w[0]);
  EXPECT_EQ(v[1], w[1]);
  EXPECT_EQ(v[2], w[2]);
  EXPECT_FLOAT_EQ(v[3], state->sharpenWrapper().intensity() / 256.0f);
  // Rules out that the line above compared zero with zero.
  EXPECT_GT(v[3], 0.0f);
  EXPECT_FLOAT_EQ(v[4], 1.0f);  // library defaults: maxVal 512 with increaseEdges
  ASSERT_TRUE(params->rgb2LumaParamsBuffer());
  // The weights are in 256ths and 77 + 141 + 38 = 256, so they sum to 1 and a grey pixel keeps its
  // level. The fourth float is zero.
  EXPECT_EQ(floatsOf(params->rgb2LumaParamsBuffer(), 4),
            (std::vector<float>{77 / 256.0f, 141 / 256.0f, 38 / 256.0f, 0.0f}));
  // The next frame rewrites the same buffers.
  state->updateNewSharpenParamsWithFrontParams(lens(4096, 2000), lens(4096, 2000), params);
  EXPECT_EQ(params->testNewSharpeningParamsBuffer(), buffer);

  state->updateSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  ASSERT_TRUE(params->sharpeningParamsBuffer());
  // This form has six floats in another order: the intensity comes first and the five kernel
  // values follow.
  EXPECT_EQ(params->sharpeningParamsBuffer()->length(), 24u);
  const std::vector<float> old = floatsOf(params->sharpeningParamsBuffer(), 6);
  EXPECT_FLOAT_EQ(old[0], state->sharpenWrapper().intensity() / 256.0f);
  EXPECT_EQ(old[1], w[0]);
  EXPECT_EQ(old[5], w[0]);
}

// The slider may be wider than a byte and has to saturate, not wrap. Cutting 384 to 8 bits would
// give 128, the neutral setting, so the strongest request would act like no request. That is why
// 384 is compared with both 255 and 128.
TEST(ZVRendererSharpenState, SliderValuesAboveOneByteAreHeldAtTheTop) {
  EXPECT_EQ(ZVRendererSharpenState::sliderByte(384), 255);
  EXPECT_EQ(ZVRendererSharpenState::sliderByte(256), 255);
  EXPECT_EQ(ZVRendererSharpenState::sliderByte(200), 200);
  RendererTestBed bed(true);
  const auto high = ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 384);
  const auto top = ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 255);
  const auto neutral = ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 128);
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  // All three write to the same parameter object, which does no harm, because the checks read the
  // intensity from each state's own wrapper.
  for (const auto& s : {high, top, neutral}) s->updateNewSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  EXPECT_EQ(high->sharpenWrapper().intensity(), top->sharpenWrapper().intensity());
  EXPECT_GT(high->sharpenWrapper().intensity(), neutral->sharpenWrapper().intensity());
}

TEST(ZVRendererSharpenState, SmallMemoryDevicesGetTheEnhancementMaskAsFloats) {
  RendererTestBed bed(false);
  EXPECT_FALSE(ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 128)
                   ->enhancementMaskTexture());
  // The flag has to be set before the state is created, since the state built above without it has
  // no mask texture.
  bed.metalState->setTwoGBOrLessMemoryDevice(true);
  auto state = ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 128);
  const ZVTexturePtr mask = state->enhancementMaskTexture();
  ASSERT_TRUE(mask && mask->texture());
  const auto& t = *mask->texture();
  EXPECT_EQ(t.pixelFormat(), platform::gpu::PixelFormat::R32Float);
  ASSERT_EQ(t.width(), 126u);
  ASSERT_EQ(t.height(), 84u);
  const uint16_t* library = state->sharpenWrapper().enhancementMask();
  size_t differences = 0;
  bool varied = false;
  for (uint32_t y = 0; y < 84; ++y) {
    // Texture rows are fetched one at a time because they may be padded, while the library's mask
    // is packed with 126 values to a row.
    const auto* row = reinterpret_cast<const float*>(t.row(y));
    for (uint32_t x = 0; x < 126; ++x) {
      // Mask values are 16-bit with 512 standing for 1.0, and dividing by a power of two is exact
      // in float, so plain inequality is right here. Mismatches are counted to get one failure
      // instead of up to 126 * 84 = 10584.
      differences += row[x] != library[y * 126 + x] / 512.0f;
      // Makes sure the mask is not one flat value, in which case swapped rows or columns would go
      // unnoticed.
      varied |= library[y * 126 + x] != library[0];
    }
  }
  EXPECT_EQ(differences, 0u);
  EXPECT_TRUE(varied);
}

// Half the divisor is added before shifting: (5 + 2) / 4 gives 1 and (6 + 2) / 4 gives 2. The
// largest value checks that this addition does not wrap to 0, a shift by 64 has to work although
// C++ leaves it undefined for a plain 64-bit shift, and a shift by 0 returns the value as it is.
TEST(ZVRendererSharpenState, RightShiftRounded) {
  struct Row {
    uint64_t value;
    uint32_t shift;
    uint64_t result;
  };
  constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
  const Row rows[] = {{5, 1, 3}, {4, 2, 1}, {6, 2, 2}, {5, 2, 1}, {top, 1, uint64_t{1} << 63}, {top, 64, 1},
                      {7, 0, 7}};
  for (const Row& r : rows) EXPECT_EQ(rightShiftRounded(r.value, r.shift), r.result) << r.value << " >> " << r.shift;
}

}  // namespace

namespace {

TEST(ZVRendererSharpenState, TheImageQualityStatePassesUpdatesOnOnlyWhenItHasASharpeningState) {
  RendererTestBed bed(false);
  bed.metalState->setTwoGBOrLessMemoryDevice(true);
  // The image-quality state starts without a sharpening state even on a small-memory device, so
  // both updates must leave the parameter object without buffers.
  const auto iq = ZVRendererIQState::initWithMetalState(bed.metalState, std::make_shared<ZVRendererIQTextures>(),
                                                        platform::Size{1920, 1440}, {});
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  iq->updateNewSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  iq->updateSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  EXPECT_FALSE(params->testNewSharpeningParamsBuffer() || params->sharpeningParamsBuffer());
  EXPECT_FALSE(iq->sharpeningEnhancementMask());
  iq->setSharpenState(ZVRendererSharpenState::initWithMetalState(bed.metalState, bed.textureManager, 128));
  iq->updateNewSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  iq->updateSharpenParamsWithFrontParams(lens(1024, 1000), lens(1024, 1000), params);
  EXPECT_TRUE(params->testNewSharpeningParamsBuffer() && params->sharpeningParamsBuffer());
  // The mask is the sharpening state's own texture, not a copy. The check after it is needed
  // because two null pointers would be equal too.
  EXPECT_EQ(iq->sharpeningEnhancementMask(), iq->sharpenState()->enhancementMaskTexture());
  EXPECT_TRUE(iq->sharpeningEnhancementMask());
}

}  // namespace
