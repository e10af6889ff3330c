#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"

#include <gtest/gtest.h>

#include <functional>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using Bindings = std::map<size_t, std::string>;

TEST(ZVIQPostStitchKernel, EachPassBindsItsArgumentsInOrderAndNothingIsEncodedForAnEmptyDestination) {
  RendererTestBed bed(true);
  ZVIQPostStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA8Unorm, 8, 8); };
  auto b = [&](const char* label) {
    auto buffer = bed.device->newBuffer(16);
    buffer->setLabel(label);
    return buffer;
  };
  const ZVIQPostStitchKernel::ERSBuffers ers{b("stab"), b("ers"), b("master"), b("slave"), b("quat")};
  const auto cb = [&] { return bed.commandBuffer(); };
  struct Row {
    const char* function;
    const char* label;
    std::function<void(const TexturePtr&)> encode;
    Bindings textures, buffers;
  };
  const Bindings ersBuffersAt2 = {{0, "awb"}, {1, "w"}, {2, "stab"}, {3, "ers"}, {4, "master"}, {5, "slave"}, {6, "quat"}};
  const Row rows[] = {
      {"applyPostStitchERS", "PostStitchEncoderERS",
       [&](const TexturePtr& d) {
         k.encodeERS(cb(), t("in"), t("gtm"), t("left"), t("right"), t("display"), t("static"), d, b("awb"), b("luma"),
                     b("bp"), b("w"), ers);
       },
       {{0, "in"}, {1, "gtm"}, {2, "left"}, {3, "right"}, {4, "display"}, {5, "static"}, {6, "dest"}},
       {{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "stab"}, {5, "ers"}, {6, "master"}, {7, "slave"}, {8, "quat"}}},
      {"applyPostStitchERSDefault", "PostStitchEncoderERSDefault",
       [&](const TexturePtr& d) { k.encodeERSDefault(cb(), t("in"), t("display"), d, ers); },
       {{0, "in"}, {1, "display"}, {2, "dest"}},
       {{0, "stab"}, {1, "ers"}, {2, "master"}, {3, "slave"}, {4, "quat"}}},
      {"applyPostStitchERSAWB", "PostStitchEncoderERSAWB",
       [&](const TexturePtr& d) {
         k.encodeERSAWB(cb(), t("in"), t("left"), t("right"), t("display"), d, b("awb"), b("w"), ers);
       },
       {{0, "in"}, {1, "left"}, {2, "right"}, {3, "display"}, {4, "dest"}}, ersBuffersAt2},
      {"applyPostStitch", "PostStitchEncoder",
       [&](const TexturePtr& d) {
         k.encode(cb(), t("in"), t("gtm"), t("left"), t("right"), t("display"), t("static"), d, b("awb"), b("luma"),
                  b("bp"), b("w"), b("stab"));
       },
       {{0, "in"}, {1, "gtm"}, {2, "left"}, {3, "right"}, {4, "display"}, {5, "static"}, {6, "dest"}},
       {{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "stab"}}},
      {"applyPostStitchDefault", "PostStitchEncoder",
       [&](const TexturePtr& d) { k.encodeDefault(cb(), t("in"), t("display"), d, b("stab")); },
       {{0, "in"}, {1, "display"}, {2, "dest"}}, {{0, "stab"}}},
      {"applyPostStitchAWB", "PostStitchEncoder",
       [&](const TexturePtr& d) {
         k.encodeAWB(cb(), t("in"), t("left"), t("right"), t("display"), d, b("awb"), b("w"), b("stab"));
       },
       {{0, "in"}, {1, "left"}, {2, "right"}, {3, "display"}, {4, "dest"}}, {{0, "awb"}, {1, "w"}, {2, "stab"}}},
      {"applyStabilizationERS", "StabilizationEncoder",
       [&](const TexturePtr& d) { k.encodeStabilizationERS(cb(), t("in"), d, ers); }, {{0, "in"}, {1, "dest"}},
       {{0, "stab"}, {1, "ers"}, {2, "master"}, {3, "slave"}, {4, "quat"}}},
      {"applyStabilization", "StabilizationEncoder",
       [&](const TexturePtr& d) { k.encodeStabilization(cb(), t("in"), d, b("stab")); }, {{0, "in"}, {1, "dest"}},
       {{0, "stab"}}},
  };
  for (const Row& row : rows) {
    ensureKernelFunction(row.function);
    bed.device->recording()->clear();
    row.encode(bed.texture("empty", PixelFormat::RGBA8Unorm, 8, 0));
    EXPECT_TRUE(bed.passes().empty()) << row.function;
    row.encode(t("dest"));
    const auto passes = bed.passes();
    ASSERT_EQ(passes.size(), 1u) << row.function;
    EXPECT_EQ(passes[0].pipeline, row.function);
    EXPECT_EQ(passes[0].label, row.label);
    EXPECT_EQ(passes[0].textures, row.textures) << row.function;
    EXPECT_EQ(passes[0].buffers, row.buffers) << row.function;
    EXPECT_EQ(passes[0].work.size(), 1u) << row.function << ": no fences";
  }
}

TEST(ZVIQPostStitchKernel, CubeStabilizationPassesBindTheInputCubeAndTheirBuffers) {
  RendererTestBed bed(true);
  ZVIQPostStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto b = [&](const char* label) {
    auto buffer = bed.device->newBuffer(16);
    buffer->setLabel(label);
    return buffer;
  };
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(bed.cube("out", PixelFormat::RGBA8Unorm, 4));
  const auto input = bed.cube("in", PixelFormat::RGBA8Unorm, 4);
  k.encodeStabilizationERSCube(bed.commandBuffer(), pass, bed.stateManager->ersStabilizationPipelineState(),
                               bed.metalState->vertexBufferStandard(), input,
                               {b("stab"), b("ers"), b("master"), b("slave"), b("quat")});
  k.encodeStabilizationCube(bed.commandBuffer(), pass, bed.stateManager->stabilizationPipelineState(),
                            bed.metalState->vertexBufferStandard(), input, b("stab"));
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "Stabilization ERS Cube Encoder");
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "in"}}));
  EXPECT_EQ(passes[0].buffers, (Bindings{{0, "stab"}, {1, "ers"}, {2, "master"}, {3, "slave"}, {4, "quat"}}));
  EXPECT_EQ(passes[1].label, "Stabilization Cube Encoder");
  EXPECT_EQ(passes[1].buffers, (Bindings{{0, "stab"}}));
  EXPECT_EQ(passes[1].work.back(), "draw triangleStrip 0 4");
}

}  // namespace
