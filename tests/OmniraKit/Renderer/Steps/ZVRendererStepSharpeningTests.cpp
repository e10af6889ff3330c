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
  EXPECT_EQ(cb->status(), platform::gpu::CommandBufferStatus::NotEnqueued);
  ZVRendererStepSharpening().free();
}

}  // namespace
