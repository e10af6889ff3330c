/*
 * Checks the cube map sharpening chain from two sides. On a recording bed it compares the labels,
 * pipelines, targets and bindings of the encoded passes without committing them; on the CPU device
 * it runs the same call and reads pixels back. In both tests the caller owns the intermediate
 * cubes luma, edge and dilated and hands each over twice, as the texture a later pass reads and as
 * the descriptor an earlier pass draws into. The input cube is read by the first and the last
 * pass, so it has to stay intact through the chain.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepSharpening.h"

#include <gtest/gtest.h>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"

namespace {

using platform::gpu::PixelFormat;
using Bindings = std::map<size_t, std::string>;

TEST(ZVRendererStepSharpening, FourPassesInOrderEachReadingThePreviousOnesResult) {
  ensureSharpeningFunctions();
  RendererTestBed bed(true);
  auto cube = [&](const char* label, PixelFormat format) { return bed.cube(label, format, 8); };
  auto pass = [](const platform::gpu::TexturePtr& t) {
    return ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(t);
  };
  auto buffer = [&](const char* label, size_t length) {
    auto b = bed.device->newBuffer(length);
    b->setLabel(label);
    return b;
  };
  const auto input = cube("input", PixelFormat::RGBA8Unorm), luma = cube("luma", PixelFormat::RG16Float),
             edge = cube("edge", PixelFormat::RG16Float), dilated = cube("dilated", PixelFormat::RG16Float),
             output = cube("output", PixelFormat::RGBA8Unorm);
  auto cb = bed.commandBuffer();
  ZVRendererStepSharpening::cubeMapSharpeningOnCommandBuffer(cb, input, buffer("rgb2Luma", 16), luma, pass(luma), edge,
                                                             pass(edge), dilated, pass(dilated), buffer("sharpen", 20),
                                                             pass(output), *bed.stateManager);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 4u);
  struct Expected {
    const char* label;
    const char* fragment;
    const char* target;
    Bindings textures;
    // Label of the buffer expected at index 0; null means the pass may bind no buffer at all.
    const char* parameters;
  };
  const Expected expected[] = {
      {"RGB2LumaEncoder", "fragmentShaderRgb2LumaCube", "luma[0]", {{0, "input"}}, "rgb2Luma"},
      {"SharpenEdgeEncoder", "fragmentShaderSharpenEdgeCube", "edge[0]", {{0, "luma"}}, nullptr},
      {"SharpenDilateEncoder", "fragmentShaderSharpenDilateCube", "dilated[0]", {{0, "edge"}}, nullptr},
      {"SharpenWithBlurEncoder", "fragmentShaderSharpenWithLumaDilatedEdgeCube", "output[0]",
       {{0, "input"}, {1, "luma"}, {2, "dilated"}}, "sharpen"},
  };
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = passes[i];
    EXPECT_EQ(p.kind, "render") << i;
    EXPECT_EQ(p.label, expected[i].label);
    EXPECT_EQ(p.pipeline, std::string("vertexTransformCubeFace/") + expected[i].fragment);
    // One attachment per cube face, so a single draw of four vertices covers the whole cube.
    EXPECT_EQ(p.attachments.size(), 6u);
    EXPECT_EQ(p.attachments.front(), expected[i].target);
    EXPECT_EQ(p.textures, expected[i].textures) << expected[i].label;
    if (expected[i].parameters)
      EXPECT_EQ(p.buffers.at(0), expected[i].parameters);
    else
      EXPECT_TRUE(p.buffers.empty());
    EXPECT_EQ(p.vertexBuffers.at(0), "vertexBufferStandard");
    EXPECT_EQ(p.work, std::vector<std::string>{"draw triangleStrip 0 4"});
  }
  // Encoding must leave the commit to the caller, who may add more work to the same command
  // buffer.
  EXPECT_EQ(cb->status(), platform::gpu::CommandBufferStatus::NotEnqueued);
  ZVRendererStepSharpening().free();
}

}  // namespace

namespace {

// The real passes on the CPU device: a step edge gains contrast on both sides, flat parts keep
// their values, and no intensity changes nothing.
TEST(ZVRendererStepSharpening, TheRealPassesSteepenAnEdgeAndLeaveFlatPartsAlone) {
  RendererTestBed bed(false);
  constexpr uint32_t n = 16;
  auto cube = [&](const char* label, PixelFormat format) { return bed.cube(label, format, n); };
  auto pass = [](const platform::gpu::TexturePtr& t) {
    return ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(t);
  };
  const auto input = cube("input", PixelFormat::RGBA8Unorm);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        uint8_t* p = input->row(y, face) + 4 * x;
        // The step lies between columns 7 and 8 and is the same on all six faces: 50 for x = 0 …
        // 7, 200 for x = 8 … 15.
        p[0] = p[1] = p[2] = x < n / 2 ? 50 : 200;
        p[3] = 255;
      }
  // The three weights add up to exactly 1, so a weighted sum over a grey texel gives the grey
  // itself.
  const float luma[4] = {0.30078125f, 0.55078125f, 0.1484375f, 0};
  for (const float intensity : {1.0f, 0.0f}) {
    // Intensity sits in the fourth place and is the only value that differs between the two
    // rounds; five floats make the 20 bytes the first test allots.
    const float sharpen[5] = {0.4026f, 0.2442f, 0.0545f, intensity, 0};
    const auto l = cube("luma", PixelFormat::RG16Float), e = cube("edge", PixelFormat::RG16Float),
               d = cube("dilated", PixelFormat::RG16Float), out = cube("output", PixelFormat::RGBA8Unorm);
    auto cb = bed.commandBuffer();
    ZVRendererStepSharpening::cubeMapSharpeningOnCommandBuffer(
        cb, input, bed.device->newBuffer(luma, sizeof luma), l, pass(l), e, pass(e), d, pass(d),
        bed.device->newBuffer(sharpen, sizeof sharpen), pass(out), *bed.stateManager);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
    // Red of face 4 along row 8, so x walks straight across the step.
    const auto at = [&](uint32_t x) { return out->row(n / 2, 4)[4 * x]; };
    if (intensity > 0) {
      EXPECT_LT(at(n / 2 - 1), 50);
      EXPECT_GT(at(n / 2), 200);
    } else {
      EXPECT_EQ(at(n / 2 - 1), 50);
      EXPECT_EQ(at(n / 2), 200);
    }
    // Columns 1 and 14 are both six columns away from the step, out of the sharpening's reach.
    EXPECT_EQ(at(1), 50) << "flat";
    EXPECT_EQ(at(n - 2), 200) << "flat";
    EXPECT_EQ(out->row(n / 2, 4)[4 * 3 + 3], 255);
  }
}

}  // namespace
