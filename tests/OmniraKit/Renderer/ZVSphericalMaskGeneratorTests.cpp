/*
 * A cube-map mask holding the front lens's blend weight is drawn, blurred down a pyramid in
 * multiband mode, and used to combine two lens cubes. Encoding and completion are separate:
 * encoding adds the passes and a signal to a command buffer, and the generator reports the mask as
 * done only after that signal has been reached and its listener has run. Pixel tests therefore
 * commit and wait before reading texels, while the last test inspects the recorded passes without
 * committing. Generators made from one bed share its texture pool, which makes the order of the
 * runs matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNoMultibandMaskCombine.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"

namespace {

using platform::gpu::TexturePtr;

std::shared_ptr<ZVSphericalWorkingTextureState> workingState(double width, float levels) {
  auto state = std::make_shared<ZVSphericalWorkingTextureState>(platform::Size{width, width / 2},
                                                                platform::Size{width, width / 2});
  // The values are set after construction because the state derives its own level count from the
  // working size, which need not be the count a test wants.
  state->setTextureSize(platform::Size{width, width / 2});
  state->setMipMapScaleValue(2);
  state->setNumberOfMipMapLevels(levels);
  return state;
}

std::shared_ptr<ZVSphericalMaskGenerator> generator(const RendererTestBed& bed, bool multiband, float levels = 3,
                                                    double width = 32) {
  return ZVSphericalMaskGenerator::initWithTextureManager(bed.textureManager, bed.stateManager->kernels(),
                                                          bed.metalState, workingState(width, levels), multiband);
}

// Waits for the command buffer and then for the mask queue's listener blocks posted before now.
void finish(const platform::gpu::CommandBufferPtr& cb, const ZVSphericalMaskGenerator& g) {
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // GPU completion alone is not enough, since the flag is raised by a listener on this queue. An
  // empty synchronous block returns after the blocks queued before it; without it the flag could
  // still read false.
  g.maskDispatchQueue()->sync([] {});
}

uint8_t at(const TexturePtr& cube, uint32_t face, uint32_t x, uint32_t y) { return cube->row(y, face)[x]; }

TEST(ZVSphericalMaskGenerator, TheMaskIsGeneratedOnlyOnceItsSignalIsReachedAndReEncodedUntilThen) {
  RendererTestBed bed(false);
  const auto g = generator(bed, true);
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->maskGenerated());
  platform::ErrorPtr error;
  auto first = bed.commandBuffer(), second = bed.commandBuffer();
  ASSERT_TRUE(g->generateMaskOnCommandBuffer(first, &error));
  ASSERT_TRUE(g->generateMaskOnCommandBuffer(second, &error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(g->maskGenerated()) << "encoded twice, run never";
  // Only the second buffer is run here, so its signal alone must be enough to mark the mask as
  // generated. The first is committed afterwards.
  finish(second, *g);
  EXPECT_TRUE(g->maskGenerated());
  first->commit();
  first->waitUntilCompleted();
}

TEST(ZVSphericalMaskGenerator, FrontWeightsFollowTheSeamAndMultibandBlursEveryLevel) {
  RendererTestBed bed(false);
  // Mask-only first: the pool hands a freed pyramid to the next generator as it was left.
  for (const bool multiband : {false, true}) {
    SCOPED_TRACE(multiband);
    const auto g = generator(bed, multiband);
    auto cb = bed.commandBuffer();
    platform::ErrorPtr error;
    ASSERT_TRUE(g->generateMaskOnCommandBuffer(cb, &error));
    finish(cb, *g);
    const auto& levels = g->maskPyramid()->textureArray();
    ASSERT_EQ(levels.size(), 3u);
    const TexturePtr& top = levels[0];
    ASSERT_EQ(top->width(), 32u);
    const uint32_t n = top->width();
    // +Z (face 4) is the front lens's, −Z (5) the back's; the seam runs down the middle of ±X.
    EXPECT_EQ(at(top, 4, n / 2, n / 2), 255);
    EXPECT_EQ(at(top, 5, n / 2, n / 2), 0);
    for (uint32_t face : {0u, 1u}) {
      // With 32 texels a row, columns 15 and 16 lie at equal distances on either side of the seam.
      // Their weights must add up to 255, give or take 1 for 8-bit rounding, and neither may be
      // fully on or off, so the blend is gradual there.
      const int left = at(top, face, n / 2 - 1, n / 2), right = at(top, face, n / 2, n / 2);
      EXPECT_NEAR(left + right, 255, 1) << "symmetric about the seam";
      EXPECT_GT(left, 0);
      EXPECT_LT(left, 255);
    }
    // Level 1 is drawn only in multiband mode.
    const uint8_t level1 = at(levels[1], 4, levels[1]->width() / 2, levels[1]->width() / 2);
    EXPECT_EQ(level1, multiband ? 255 : 0);
    EXPECT_EQ(g->matchesMultiband(true), multiband);
    EXPECT_EQ(g->matchesMultiband(false), !multiband);
  }
}

// Whatever the mask, the two weights sum to one: two identical lens cubes blend to themselves.
TEST(ZVSphericalMaskGenerator, IdenticalLensesBlendToTheirOwnImageThroughTheMask) {
  RendererTestBed bed(false);
  const auto g = generator(bed, false);
  auto cb = bed.commandBuffer();
  platform::ErrorPtr error;
  ASSERT_TRUE(g->generateMaskOnCommandBuffer(cb, &error));
  // This matches the width of the mask's top level, so lens, mask and output cubes have equal
  // faces.
  const uint32_t n = 32;
  auto lens = bed.cube("lens", platform::gpu::PixelFormat::RGBA8Unorm, n);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        uint8_t* p = lens->row(y, face) + 4 * x;
        // The pattern differs by column, row and face, so a flipped or swapped face would show.
        // The largest red value is 7 * 31 + 5 = 222, so nothing wraps in a byte.
        p[0] = static_cast<uint8_t>(7 * x + face), p[1] = static_cast<uint8_t>(5 * y), p[2] = 200, p[3] = 255;
      }
  auto out = bed.cube("out", platform::gpu::PixelFormat::RGBA8Unorm, n);
  // Encoded into the same command buffer after the mask, so the combine reads the mask drawn just
  // before it.
  ZVRendererStepNoMultibandMaskCombine::cubeMapNoMultibandMaskCombineOnCommandBuffer(
      cb, lens, lens, g->maskPyramid()->textureArray()[0],
      ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out), *bed.stateManager);
  finish(cb, *g);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < n; ++y)
      ASSERT_EQ(std::memcmp(out->row(y, face), lens->row(y, face), 4 * n), 0) << face << " row " << y;
}

TEST(ZVSphericalMaskGenerator, EncodesTheCreationPassThenOneBlurPerLevelThenTheSignal) {
  RendererTestBed bed(true);
  struct Case {
    bool multiband;
    float levels;
    size_t blurs;
  };
  // The top level is drawn directly and each level below it takes one blur, so 7 levels need 6. A
  // single level has nothing to blur even in multiband mode.
  for (const Case c : {Case{true, 7, 6}, Case{false, 7, 0}, Case{true, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.multiband << " " << c.levels);
    // The bed is shared by all rows, so passes recorded for the previous row must go before
    // counting.
    bed.device->recording()->clear();
    const auto g = generator(bed, c.multiband, c.levels, 256);
    platform::ErrorPtr error;
    ASSERT_TRUE(g->generateMaskOnCommandBuffer(bed.commandBuffer(), &error));
    const auto passes = bed.passes();
    // The fixed two are the creation pass and the closing signal, giving 8, 2 and 2 entries for
    // the three rows.
    ASSERT_EQ(passes.size(), 2 + c.blurs);
    EXPECT_EQ(passes[0].label, "Mask Creation Encoder");
    EXPECT_EQ(passes[0].pipeline, "vertexPassthrough/fragmentShaderCreateMaskCube");
    EXPECT_EQ(passes[0].vertexBuffers.at(0), "vertexBufferFlip");
    EXPECT_TRUE(passes[0].textures.empty());
    for (size_t i = 1; i <= c.blurs; ++i)
      EXPECT_EQ(passes[i].pipeline, "vertexTransformCubeFace/fragmentShaderGaussian3x3Cube");
    EXPECT_EQ(passes.back().kind, "signalEvent");
    EXPECT_EQ(g->maskCreationCubePipelineState() != nullptr, true);
    // The blur pipeline follows the mode, not the number of blurs: it exists for the multiband row
    // with one level, where no blur is encoded.
    EXPECT_EQ(g->maskGaussianCubePipelineState() != nullptr, c.multiband);
  }
}

}  // namespace
