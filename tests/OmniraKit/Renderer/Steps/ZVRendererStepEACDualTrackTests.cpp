// The two-track EAC start with the recording device: its pass, pipeline and quad for each form,
// the missing-track errors, and each start clearing the other form's tracks.
#include "OmniraKit/Renderer/Steps/ZVRendererStepEACDualTrack.h"

#include <gtest/gtest.h>

#include "OmniraKit/Renderer/RendererTestBed.h"

namespace {

using platform::gpu::PixelFormat;

// The members are built in the order they are declared, and each later one uses bed, so bed must
// stay first. The command buffer is not committed in these tests; they read what was recorded.
struct Bed {
  RendererTestBed bed{true};
  ZVRendererStepEACDualTrack step{bed.stateManager};
  platform::gpu::TexturePtr y = bed.texture("Y", PixelFormat::R8Unorm, 24, 8);
  platform::gpu::TexturePtr c = bed.texture("CbCr", PixelFormat::RG8Unorm, 12, 4);
  platform::gpu::TexturePtr rgb = bed.texture("RGB", PixelFormat::RGBA8Unorm, 24, 8);
  platform::gpu::RenderPassDescriptorPtr pass =
      ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(bed.cube("cube", PixelFormat::RGBA8Unorm, 8));
  platform::gpu::CommandBufferPtr cb = bed.commandBuffer();
};

TEST(ZVRendererStepEACDualTrack, EachFormDrawsOnePassWithItsPipelineAndTheFlippedQuad) {
  Bed b;
  platform::ErrorPtr error;
  // Both starts use the same step and the same command buffer, so the second one shows what it
  // does to the tracks left by the first.
  b.step.startWithTextureYTop(b.y, b.c, b.y, b.c, b.pass, b.cb, &error);
  b.step.startWithTextureRGBTop(b.rgb, b.rgb, b.pass, b.cb, &error);
  EXPECT_FALSE(error);
  const auto passes = b.bed.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "DualTrackEACCubeYUV");
  EXPECT_EQ(passes[0].pipeline, "vertexTransformCubeDualTrackEAC/fragmentShaderCubeDualTrackEACYCbCr");
  // The top track takes slots 0 and 1 and the bottom track slots 2 and 3. The RGB form needs only
  // one slot per track.
  EXPECT_EQ(passes[0].textures, (std::map<size_t, std::string>{{0, "Y"}, {1, "CbCr"}, {2, "Y"}, {3, "CbCr"}}));
  EXPECT_EQ(passes[1].label, "DualTrackEACCubeRGB");
  EXPECT_EQ(passes[1].pipeline, "vertexTransformCubeDualTrackEAC/fragmentShaderCubeDualTrackEACRgb");
  EXPECT_EQ(passes[1].textures, (std::map<size_t, std::string>{{0, "RGB"}, {1, "RGB"}}));
  for (const auto& pass : passes) {
    EXPECT_EQ(pass.vertexBuffers.at(0), "vertexBufferFlip");
    EXPECT_EQ(pass.attachments.size(), 6u);
  }
  EXPECT_FALSE(b.step.textureYTop()) << "an RGB start clears the Y/CbCr tracks";
  EXPECT_FALSE(b.step.textureCbCrBottom());
}

TEST(ZVRendererStepEACDualTrack, AMissingTrackReportsItsCodeAndEncodesNothing) {
  Bed b;
  platform::ErrorPtr error;
  // Only the bottom CbCr plane is missing. One absent plane out of four is enough to refuse the
  // whole start.
  b.step.startWithTextureYTop(b.y, b.c, b.y, nullptr, b.pass, b.cb, &error);
  // Fatal, because the next lines dereference the error.
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kZVRendererStepEACDualTrackErrorDomain, 1)) << platform::describeError(error);
  EXPECT_EQ(platform::describeError(error).find("No YCbCr textures.") != std::string::npos, true);
  // The error variable still holds the first failure, so reading code 2 afterwards shows that this
  // start replaced it.
  b.step.startWithTextureRGBTop(b.rgb, nullptr, b.pass, b.cb, &error);
  EXPECT_TRUE(error->is(kZVRendererStepEACDualTrackErrorDomain, 2));
  EXPECT_FALSE(b.step.textureYTop());
  EXPECT_TRUE(b.bed.passes().empty());
  // Called on a step whose last start was refused, so free() has to cope with tracks that were not
  // all set.
  b.step.free();
  EXPECT_FALSE(b.step.textureRGBTop());
}

}  // namespace
