/*
 * Tests how a colour temperature becomes a pair of 3D LUTs with two blend weights, how that choice
 * reaches the post-stitch parameters, and how the state sets up and feeds white balance. The pair
 * comes from the temperatures in the texture set, and the update then writes textures and weights
 * into the parameters, reusing the weights buffer. Without a white balance result the state uses
 * the temperature its engine starts with.
 */
#include "OmniraKit/Renderer/ZVRendererIQState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::shared_ptr<ZVRendererMetalState> metalState() {
  return ZVRendererMetalState::initWithDevice(platform::gpu::Device::createSystemDefault());
}

// The 2×2×2 cubes are left unfilled: the tests compare texture pointers and temperatures, not
// texels.
std::shared_ptr<ZVRendererIQTextures> lutTextures() {
  auto device = platform::gpu::Device::createSystemDefault();
  auto textures = std::make_shared<ZVRendererIQTextures>();
  textures->setLutATexture(ZVTexture::initWithUsage(ZVTextureUsage3DLut, 2, 2, 2, device));
  textures->setLutD50Texture(ZVTexture::initWithUsage(ZVTextureUsage3DLut, 2, 2, 2, device));
  textures->setLutD78Texture(ZVTexture::initWithUsage(ZVTextureUsage3DLut, 2, 2, 2, device));
  textures->setLutATemperature(2800);
  textures->setLutD50Temperature(5000);
  textures->setLutD78Temperature(7800);
  return textures;
}

TEST(ZVRendererIQState, LutPairAndWeightsForTheColourTemperature) {
  const auto t = lutTextures();
  const ZVTexturePtr &a = t->lutATexture(), &d50 = t->lutD50Texture(), &d78 = t->lutD78Texture();
  // Between two LUTs w0 is the share of the right one and w1 that of the left: 3900 K gives (3900
  // − 2800) / 2200 = 0.5, and 5000 K still belongs to the A and D50 pair with w0 = 1. At or beyond
  // the ends both sides are the same texture, so the split of the weights no longer affects the
  // blend.
  struct {
    uint16_t kelvin;
    const ZVTexturePtr& left;
    const ZVTexturePtr& right;
    float w0, w1;
  } const cases[] = {
      {2000, a, a, 1, 0},     {2800, a, a, 1, 0},       {3900, a, d50, 0.5f, 0.5f}, {5000, a, d50, 1, 0},
      {6400, d50, d78, 0.5f, 0.5f}, {7800, d78, d78, 0, 1}, {9000, d78, d78, 0, 1},
  };
  for (const auto& c : cases) {
    const ZVLut3DInterpolationParams pair = ZVRendererIQState::get3DLutsToInterpolate(c.kelvin, t.get());
    EXPECT_EQ(pair.left, c.left) << c.kelvin;
    EXPECT_EQ(pair.right, c.right) << c.kelvin;
    EXPECT_EQ(pair.w0, c.w0) << c.kelvin;
    EXPECT_EQ(pair.w1, c.w1) << c.kelvin;
  }
  // Just above A the left LUT still carries almost all of the blend.
  const ZVLut3DInterpolationParams warm = ZVRendererIQState::get3DLutsToInterpolate(2801, t.get());
  EXPECT_FLOAT_EQ(warm.w1, 2199 / 2200.0f);
}

TEST(ZVRendererIQState, TheWeightsBufferIsMadeOnceThenRewrittenInPlace) {
  auto state = ZVRendererIQState::initWithMetalState(metalState(), lutTextures(), {1344, 1344}, {});
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  ZVLut3DInterpolationParams pair = ZVRendererIQState::get3DLutsToInterpolate(3900, state->IQLutTextures().get());
  state->updateLut3DInterpolationParams(&pair, params);
  const auto buffer = params->interpolationWeightsBuffer();
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->length(), 8u);
  // 6960 K lies 1960 of 2800 above D50, so the weights become 0.7 and 0.3 and both textures
  // change, while the buffer stays the same object.
  pair = ZVRendererIQState::get3DLutsToInterpolate(6400 + 560, state->IQLutTextures().get());
  state->updateLut3DInterpolationParams(&pair, params);
  EXPECT_EQ(params->interpolationWeightsBuffer(), buffer);
  float weights[2];
  std::memcpy(weights, buffer->contents(), 8);
  EXPECT_FLOAT_EQ(weights[0], 0.7f);
  EXPECT_FLOAT_EQ(weights[1], 0.3f);
  EXPECT_EQ(params->left3DLutTexture(), state->IQLutTextures()->lutD50Texture());
  EXPECT_EQ(params->right3DLutTexture(), state->IQLutTextures()->lutD78Texture());
  state->updateLut3DInterpolationParams(&pair, nullptr);
  state->updateLut3DInterpolationParams(nullptr, params);
}

TEST(ZVRendererIQState, BeforeAnyWhiteBalanceTheChoiceIsTheNeutralOne) {
  auto state = ZVRendererIQState::initWithMetalState(metalState(), lutTextures(), {1344, 1344}, {});
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  state->iq3DLutAnalysisToPostStitchParams(params);
  // The fresh engine's 5000 K: A and D50, all of the weight on D50.
  EXPECT_EQ(params->left3DLutTexture(), state->IQLutTextures()->lutATexture());
  EXPECT_EQ(params->right3DLutTexture(), state->IQLutTextures()->lutD50Texture());
  float weights[2];
  std::memcpy(weights, params->interpolationWeightsBuffer()->contents(), 8);
  EXPECT_EQ(weights[0], 1.0f);
  EXPECT_EQ(weights[1], 0.0f);
}

TEST(ZVRendererIQState, StatisticsImageFromTheEACHeight) {
  auto state = ZVRendererIQState::initWithMetalState(metalState(), lutTextures(), {5000, 1344}, {90, 140, 128, 128});
  // The width of 5000 plays no part: the height 1344 rounds up to 1350, the next multiple of 45,
  // and 1350 / 45 gives the 30 pixels per window.
  EXPECT_EQ(state->awbTextureSize(), (platform::Size{1350, 900}));
  EXPECT_EQ(state->awbState()->nPixPerWinX(), 30);
  EXPECT_EQ(state->awbState()->colorTempSliderValue(), 90);
  EXPECT_EQ(state->awbState()->tintSliderValue(), 140);
  // So far in the past that an ordinary first frame time counts as a long gap and gets a full
  // analysis.
  EXPECT_EQ(state->previousTimeInSeconds(), -1000000000.0);
  EXPECT_EQ(state->awbThumbDataBuffer(), state->awbState()->awbThumbDataBuffer());

  // A zero multiple returns the number unchanged, a negative one counts by its size (10 with −4
  // gives 12), and a negative number rounds upwards (−10 gives 0).
  struct {
    int32_t n, m, up;
  } const cases[] = {{1344, 45, 1350}, {1350, 45, 1350}, {7, 0, 7}, {-10, 45, 0}, {10, -4, 12}, {0, 45, 0}};
  for (const auto& c : cases) EXPECT_EQ(ZVRendererIQState::roundUpNumber(c.n, c.m), c.up) << c.n << " " << c.m;
}

TEST(ZVRendererIQState, WithoutImageParametersWhiteBalanceGetsZeroLensRecords) {
  auto state = ZVRendererIQState::initWithMetalState(metalState(), lutTextures(), {1344, 1344}, {});
  auto image = ZVSphericalImageParams::initWithMetalState(metalState(), nullptr);
  image->updateImageParams(nullptr);
  state->updateAWBWithStatsBuffer(nullptr, image, nullptr, false);
  EXPECT_EQ(state->awbState()->awbWrapper()->exposureTime(), 2184500u);
  // The call above left a non-zero exposure time, so the zeros now prove that a missing image
  // overwrites the old record instead of keeping it.
  state->updateAWBWithStatsBuffer(nullptr, nullptr, nullptr, false);
  EXPECT_EQ(state->awbState()->awbWrapper()->exposureTime(), 0u);
  EXPECT_EQ(state->awbState()->awbWrapper()->gain(), 0u);
}

}  // namespace
