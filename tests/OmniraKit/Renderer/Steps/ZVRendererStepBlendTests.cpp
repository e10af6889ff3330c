/*
 * Checks which render passes the Gaussian, Laplacian and single-level combine steps encode, and in
 * what order, rather than the pixels they produce. The test bed records each pass with its
 * pipeline, its bound textures and its attachments, all by name. The fixture labels pyramid levels
 * with a name and an index, so a binding such as "front3" tells which level a pass read. The tests
 * call a step and then read the recorded list without committing the command buffer. The list
 * grows across calls within a test, so later counts include earlier passes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepGaussian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepLaplacian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNoMultibandMaskCombine.h"

namespace {

using platform::gpu::RenderPassDescriptorPtr;
using Bindings = std::map<size_t, std::string>;

class BlendStepsTest : public ::testing::Test {
 protected:
  // A cube pyramid of `levels` levels from 256 down, each level labelled `name` and its index.
  ZVTexturePyramidPtr pyramid(const std::string& name, int32_t levels, uint64_t usage) {
    auto p = bed_.textureManager->getCubeMapTexturePyramidWithUsage(usage, 256, 2.0, levels, platform::Value());
    EXPECT_TRUE(p);
    // A failed EXPECT doesn't stop the function, so the loop checks `p` itself; a null pyramid is
    // returned without labels.
    for (size_t i = 0; p && i < p->textureArray().size(); ++i) p->textureArray()[i]->setLabel(name + std::to_string(i));
    return p;
  }
  // Keeps the order of `targets`: descriptor i draws to target i, which is how the steps tell one
  // level from another.
  static std::vector<RenderPassDescriptorPtr> descriptors(const std::vector<platform::gpu::TexturePtr>& targets) {
    std::vector<RenderPassDescriptorPtr> out;
    for (const auto& t : targets) out.push_back(ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(t));
    return out;
  }
  static std::string target(const platform::gpu::RecordedPass& pass) {
    // Keeps the label before the '[' of the first attachment. With no '[' the whole text is
    // returned, and a pass without attachments gives an empty string.
    return pass.attachments.empty() ? "" : pass.attachments[0].substr(0, pass.attachments[0].find('['));
  }

  RendererTestBed bed_{true};
};

TEST_F(BlendStepsTest, GaussianPyramidBlursEachLevelFromTheOneAbove) {
  const auto front = pyramid("front", 7, ZVTexturePyramidUsageGaussianPyramid);
  ZVRendererStepGaussian step;
  step.cubeMapGaussianPyramidOnCommandBuffer(bed_.commandBuffer(), 7, front, descriptors(front->textureArray()),
                                             *bed_.stateManager);
  const auto passes = bed_.passes();
  // Seven levels make six passes, as level 0 is only a source. The count is asserted because the
  // loop then indexes the passes.
  ASSERT_EQ(passes.size(), 6u);
  for (size_t i = 0; i < passes.size(); ++i) {
    // Pass i reads the level that pass i − 1 has just written, so the passes can't change places.
    EXPECT_EQ(passes[i].textures, (Bindings{{0, "front" + std::to_string(i)}}));
    EXPECT_EQ(target(passes[i]), "front" + std::to_string(i + 1));
    EXPECT_EQ(passes[i].pipeline, "vertexTransformCubeFace/fragmentShaderGaussian3x3Cube");
  }
  // One level: nothing to blur.
  step.cubeMapGaussianPyramidOnCommandBuffer(bed_.commandBuffer(), 1, front, descriptors(front->textureArray()),
                                             *bed_.stateManager);
  EXPECT_EQ(bed_.passes().size(), 6u);
}

TEST_F(BlendStepsTest, LaplacianCollapseRunsCoarsestFirstReadingTheLevelBelow) {
  struct Case {
    // When true, the finest level goes to a cube of its own and the result pyramid holds one level
    // fewer, so level v lives in result texture v − 1.
    bool separateTop;
    int32_t resultLevels;
  };
  for (const Case c : {Case{false, 7}, Case{true, 6}}) {
    SCOPED_TRACE(c.separateTop);
    // Without this the second case would find the first one's seven passes still at the front of
    // the list.
    bed_.device->recording()->clear();
    const auto front = pyramid("front", 7, ZVTexturePyramidUsageGaussianPyramid);
    const auto back = pyramid("back", 7, ZVTexturePyramidUsageGaussianPyramid);
    const auto mask = pyramid("mask", 7, ZVTexturePyramidUsageMaskPyramid);
    const auto result = pyramid("result", c.resultLevels, ZVTexturePyramidUsageLaplacianPyramid);
    ASSERT_EQ(result->textureArray().size(), static_cast<size_t>(c.resultLevels));
    std::vector<platform::gpu::TexturePtr> targets = result->textureArray();
    // Put first so that targets[v] is the target of level v in both cases, with seven targets
    // either way.
    if (c.separateTop) targets.insert(targets.begin(), bed_.cube("top", platform::gpu::PixelFormat::RGBA8Unorm, 256));
    ZVRendererStepLaplacian step;
    step.cubeMapLaplacianPyramidOnCommandBuffer(bed_.commandBuffer(), 7, front, back, mask, result, descriptors(targets),
                                                *bed_.stateManager, c.separateTop);
    const auto passes = bed_.passes();
    ASSERT_EQ(passes.size(), 7u);
    EXPECT_EQ(passes[0].pipeline, "vertexTransformCubeFace/fragmentShaderLaplacianCubeFirstLevel");
    EXPECT_EQ(passes[0].textures, (Bindings{{0, "front6"}, {1, "back6"}, {2, "mask6"}}));
    EXPECT_EQ(target(passes[0]), c.separateTop ? "result5" : "result6");
    for (int v = 5; v >= 0; --v) {
      SCOPED_TRACE(v);
      // Level 6 is pass 0, so level 5 is pass 1 and level 0 is pass 6.
      const auto& pass = passes[static_cast<size_t>(6 - v)];
      const std::string s = std::to_string(v), below = std::to_string(v + 1);
      // The collapsed level v + 1, written by the pass before. With a separate top, level 5 reads
      // result5, which pass 0 wrote, and writes result4.
      const std::string lower = "result" + std::to_string(c.separateTop ? v : v + 1);
      EXPECT_EQ(pass.pipeline, "vertexTransformCubeFace/fragmentShaderLaplacianCube");
      EXPECT_EQ(pass.textures, (Bindings{{0, "front" + s}, {1, "front" + below}, {2, "back" + s}, {3, "back" + below},
                                         {4, "mask" + s}, {5, lower}}));
      const std::string written = v == 0 && c.separateTop ? "top" : "result" + std::to_string(c.separateTop ? v - 1 : v);
      EXPECT_EQ(target(pass), written);
    }
  }
}

TEST_F(BlendStepsTest, OneLevelIsASingleFirstLevelPassAndShortPyramidsEncodeNothing) {
  const auto front = pyramid("front", 1, ZVTexturePyramidUsageGaussianPyramid);
  const auto back = pyramid("back", 1, ZVTexturePyramidUsageGaussianPyramid);
  const auto mask = pyramid("mask", 1, ZVTexturePyramidUsageMaskPyramid);
  const auto result = pyramid("result", 1, ZVTexturePyramidUsageLaplacianPyramid);
  ZVRendererStepLaplacian step;
  step.cubeMapLaplacianPyramidOnCommandBuffer(bed_.commandBuffer(), 1, front, back, mask, result,
                                              descriptors(result->textureArray()), *bed_.stateManager, false);
  auto passes = bed_.passes();
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].pipeline, "vertexTransformCubeFace/fragmentShaderLaplacianCubeFirstLevel");
  EXPECT_EQ(target(passes[0]), "result0");

  // Asked for more levels than the pyramids hold: nothing, not a partial collapse.
  step.cubeMapLaplacianPyramidOnCommandBuffer(bed_.commandBuffer(), 3, front, back, mask, result,
                                              descriptors(result->textureArray()), *bed_.stateManager, false);
  // Still the one pass from the first call, so the refused call recorded nothing.
  EXPECT_EQ(bed_.passes().size(), 1u);

  // Needs no pyramid: it takes one texture of each kind and is expected to use the same pipeline
  // as the coarsest level of a collapse. Its pass is appended to the list, hence index 1 below.
  ZVRendererStepNoMultibandMaskCombine::cubeMapNoMultibandMaskCombineOnCommandBuffer(
      bed_.commandBuffer(), front->textureArray()[0], back->textureArray()[0], mask->textureArray()[0],
      ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(result->textureArray()[0]), *bed_.stateManager);
  passes = bed_.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[1].pipeline, "vertexTransformCubeFace/fragmentShaderLaplacianCubeFirstLevel");
  EXPECT_EQ(passes[1].textures, (Bindings{{0, "front0"}, {1, "back0"}, {2, "mask0"}}));
  EXPECT_EQ(passes[1].vertexBuffers.at(0), "vertexBufferStandard");
}

}  // namespace
