/*
 * Draws two single-coloured lens pictures into a front and a back cube, blends them through the
 * generated mask and reads the sphere back. Red stands for the front lens and blue for the back,
 * so a texel's channels show how much each lens contributed. Stitch builds the bed, input bundle,
 * state manager and step that the tests share. The cubes, the mask and the combination are encoded
 * in that order into one command buffer and read only after it has completed. The second test
 * checks that a refused start reports its code and draws nothing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepFisheyeToCube.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNoMultibandMaskCombine.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;

constexpr uint32_t kLens = 64, kFace = 16;


struct Stitch {
  // The version picks the lens calibration put into the bundle; the tests use 2 for one that works
  // and 3 for one that is refused. The body then configures the manager, so the step is not
  // started on a manager without sizes.
  explicit Stitch(int32_t version)
      : bundle(std::make_shared<ZVRendererInputBundle>(std::weak_ptr<ZVPixelBufferProvider>(), backToBackLenses(version, kLens),
                                                       platform::Value(), nullptr, std::nullopt, true,
                                                       std::weak_ptr<platform::media::PixelBuffer>())),
        manager(ZVRendererStateManager::create(bed.metalState, bed.textureManager, bundle,
                                               std::make_shared<ZVRendererDestination>(
                                                   ZVRendererDestinationTypePixelBuffer))),
        step(manager) {
    manager->updateWithStitchLevel(1, platform::Size{kFace, kFace / 2}, platform::Size{kFace, kFace / 2}, 0, false,
                                   platform::Value());
  }
  // Alpha is 255 throughout, so a drawn texel can be told from an untouched one by its alpha.
  TexturePtr solid(uint8_t r, uint8_t g, uint8_t b) const {
    auto t = bed.texture("lens", PixelFormat::RGBA8Unorm, kLens, kLens);
    for (uint32_t y = 0; y < kLens; ++y)
      for (uint32_t x = 0; x < kLens; ++x) {
        const uint8_t texel[4] = {r, g, b, 255};
        std::memcpy(t->row(y) + 4 * x, texel, 4);
      }
    return t;
  }
  static platform::gpu::RenderPassDescriptorPtr pass(const TexturePtr& cube) {
    return ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube);
  }

  // Declaration order is construction order: the manager needs the bed and the bundle, and the
  // step needs the manager. Moving a member up would hand an unbuilt one to its constructor.
  RendererTestBed bed{false};
  std::shared_ptr<ZVRendererInputBundle> bundle;
  std::shared_ptr<ZVRendererStateManager> manager;
  ZVRendererStepFisheyeToCube step;
};

TEST(ZVRendererStepFisheyeToCube, TwoLensesStitchIntoOneSphereThroughTheMask) {
  Stitch s(2);
  const auto front = s.bed.cube("front", PixelFormat::RGBA8Unorm, kFace);
  const auto back = s.bed.cube("back", PixelFormat::RGBA8Unorm, kFace);
  const auto out = s.bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
  auto cb = s.bed.commandBuffer();
  platform::ErrorPtr error;
  s.step.startWithTextureRGBFront(s.solid(200, 0, 0), s.solid(0, 0, 100), Stitch::pass(front), Stitch::pass(back), cb,
                                  &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  const auto mask = s.manager->maskGenerator();
  ASSERT_TRUE(mask);
  ASSERT_TRUE(mask->generateMaskOnCommandBuffer(cb, &error));
  // Reads both cubes and the mask, so it has to be encoded after the passes that write them.
  ZVRendererStepNoMultibandMaskCombine::cubeMapNoMultibandMaskCombineOnCommandBuffer(
      cb, front, back, mask->maskPyramid()->textureArray()[0], Stitch::pass(out), *s.manager);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());

  auto texel = [&](uint32_t face, uint32_t x, uint32_t y) { return out->row(y, face) + 4 * x; };
  // Ahead: the front lens alone; behind: the back lens alone.
  EXPECT_EQ(texel(4, kFace / 2, kFace / 2)[0], 200);
  // Zero blue means that the mask gives the back lens no weight at all here, not just a small one.
  EXPECT_EQ(texel(4, kFace / 2, kFace / 2)[2], 0);
  EXPECT_EQ(texel(5, kFace / 2, kFace / 2)[0], 0);
  EXPECT_EQ(texel(5, kFace / 2, kFace / 2)[2], 100);
  // Across the seam (the middle of ±X, both lenses see it) the two mix with weights summing to one.
  for (uint32_t face : {0u, 1u}) {
    const uint8_t* p = texel(face, kFace / 2, kFace / 2);
    // Dividing by each lens's own colour turns the channels back into weights: an even mix stores
    // 100 and 50, giving 0.5 + 0.5. Rounding to bytes can shift the sum by at most 0.0075, well
    // inside the tolerance.
    EXPECT_NEAR(p[0] / 200.0 + p[2] / 100.0, 1.0, 0.02) << face;
    // One lens alone would also give a sum of one, so both channels must be present to prove a
    // mix.
    EXPECT_GT(p[0], 0);
    EXPECT_GT(p[2], 0);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(ZVRendererStepFisheyeToCube, MissingTexturesOrAnUnknownCalibrationEncodeNothing) {
  struct Case {
    int32_t version;
    bool textures;
    int64_t code;
  };
  // The first case has both textures but an unknown calibration; the second has a known
  // calibration but no back texture.
  for (const Case c : {Case{3, true, kZVRendererStepFisheyeToCubeNoCalibration}, Case{2, false, 3}}) {
    SCOPED_TRACE(c.version);
    Stitch s(c.version);
    const auto front = s.bed.cube("front", PixelFormat::RGBA8Unorm, kFace);
    auto cb = s.bed.commandBuffer();
    platform::ErrorPtr error;
    s.step.startWithTextureRGBFront(s.solid(200, 0, 0), c.textures ? s.solid(0, 0, 100) : nullptr,
                                    Stitch::pass(front), Stitch::pass(front), cb, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->domain(), kZVRendererStepFisheyeToCubeErrorDomain);
    // The buffer is committed even though the start failed, so that anything encoded by mistake
    // would run and show in the cube.
    cb->commit();
    cb->waitUntilCompleted();
    // The lens pictures are opaque, so alpha still at 0 in the middle of each face shows that no
    // pass wrote there.
    for (uint32_t face = 0; face < 6; ++face) EXPECT_EQ(front->row(kFace / 2, face)[4 * (kFace / 2) + 3], 0);
  }
}

}  // namespace
