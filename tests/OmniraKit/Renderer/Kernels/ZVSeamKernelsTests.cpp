// The kernel wrappers of the seam corrections: what each pass binds, how it is labelled, and that
// an empty destination encodes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "OmniraKit/Renderer/Kernels/ZVBandReprojectionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVCostMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVDisplacementMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVImageDerivativeKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVNadirKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using Bindings = std::map<size_t, std::string>;

// Gives the four raw bytes of v as they lie in memory, the form in which a recorded pass holds its
// inline constants. Comparing bytes makes the check exact in value and in size: a constant bound
// as a double or a half would differ in length.
std::vector<uint8_t> floatBytes(float v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// One set of the wrappers over one bed. Pipelines may be built on first use, so a test that checks
// for a missing pipeline needs a set of its own that has encoded nothing.
struct Kernels {
  explicit Kernels(const RendererTestBed& bed)
      : nadir(bed.device, bed.metalState->defaultLibrary(), true),
        band(bed.device, bed.metalState->defaultLibrary(), true),
        derivative(bed.device, bed.metalState->defaultLibrary(), true),
        costMap(bed.device, bed.metalState->defaultLibrary(), true),
        displacement(bed.device, bed.metalState->defaultLibrary(), true) {}
  ZVNadirKernel nadir;
  ZVBandReprojectionKernel band;
  ZVImageDerivativeKernel derivative;
  ZVCostMapKernel costMap;
  ZVDisplacementMapKernel displacement;
};

// The seam kernels' functions where the shader library has none of its own.
void ensureSeamFunctions() {
  // Registration goes into the shared registry and skips a name it already holds, so calling this
  // again is harmless. It has to come before the first encode, which needs the function for its
  // pipeline.
  for (std::string_view name :
       {"generateNadirTextureDualTrackRGB", "generateNadirTextureDualTrackYCbCr", "overlapCreator", "overlapCreatorYUV",
        "imageDerivative", "costMapGenerate", "warpDisplacementMapGenerate", "computeDisplacementMap",
        "computeSheerMap"})
    ensureKernelFunction(name);
}

TEST(ZVSeamKernels, ComputePassesBindInTheKernelsOrder) {
  ensureSeamFunctions();
  RendererTestBed bed(true);
  Kernels k(bed);
  // 16 × 8 keeps the destination from counting as empty, which would skip the pass. The label is
  // what the recording reports at each binding index.
  auto t = [&](const char* name) { return bed.texture(name, PixelFormat::RGBA8Unorm, 16, 8); };
  auto b = [&](const char* name) {
    auto buffer = bed.device->newBuffer(64);
    buffer->setLabel(name);
    return buffer;
  };
  // One encode call and the single pass it must record. The maps go from binding index to the
  // label of the resource; bytes holds the inline constants, whose indices follow on from the
  // buffers' (iori at 0, the two floats at 1 and 2).
  struct Case {
    std::function<void(const platform::gpu::CommandBufferPtr&)> encode;
    std::string label, pipeline;
    Bindings textures, buffers;
    std::map<size_t, std::vector<uint8_t>> bytes;
  };
  const Case cases[] = {
      {[&](auto cb) { k.nadir.encodeToCommandBuffer(cb, t("top"), t("bottom"), t("strip"), b("iori"), 0.25f, 0.75f); },
       "generateNadirTextureDualTrackRGB", "generateNadirTextureDualTrackRGB",
       {{0, "top"}, {1, "bottom"}, {2, "strip"}}, {{0, "iori"}}, {{1, floatBytes(0.25f)}, {2, floatBytes(0.75f)}}},
      {[&](auto cb) {
         // Five textures instead of three pick the YCbCr overload. The strip moves from index 2 to
         // 4, while the buffer and constant indices stay as in the RGB case.
         k.nadir.encodeToCommandBuffer(cb, t("yTop"), t("cTop"), t("yBottom"), t("cBottom"), t("strip"), b("iori"),
                                       0.5f, 0.625f);
       },
       "generateNadirTextureDualTrackYCbCr", "generateNadirTextureDualTrackYCbCr",
       {{0, "yTop"}, {1, "cTop"}, {2, "yBottom"}, {3, "cBottom"}, {4, "strip"}}, {{0, "iori"}},
       {{1, floatBytes(0.5f)}, {2, floatBytes(0.625f)}}},
      {[&](auto cb) { k.band.encodeToCommandBuffer(cb, t("rgb"), t("band"), b("calibration")); },
       "ZVBandReprojectionEncoder", "overlapCreator", {{0, "rgb"}, {1, "band"}}, {{0, "calibration"}}, {}},
      {[&](auto cb) { k.band.encodeToCommandBuffer(cb, t("Y"), t("CbCr"), t("band"), b("yuv"), b("calibration")); },
       "ZVBandReprojectionYUVEncoder", "overlapCreatorYUV", {{0, "Y"}, {1, "CbCr"}, {2, "band"}},
       {{0, "yuv"}, {1, "calibration"}}, {}},
      {[&](auto cb) { k.derivative.encodeToCommandBuffer(cb, t("level"), t("derivative")); },
       "ZVImageDerivativeEncoder", "imageDerivative", {{0, "level"}, {1, "derivative"}}, {}, {}},
      // The back lens goes first although the front one is named first.
      {[&](auto cb) { k.costMap.encodeToCommandBuffer(cb, t("front"), t("back"), t("cost"), b("calibration")); },
       "ZVComputeCostMapEncoder", "costMapGenerate", {{0, "back"}, {1, "front"}, {2, "cost"}},
       {{0, "calibration"}}, {}},
      {[&](auto cb) { k.costMap.encodeToCommandBuffer(cb, t("displacement"), b("uniforms")); },
       "ZVWarpDisplacementMapEncoder", "warpDisplacementMapGenerate", {{0, "displacement"}}, {{0, "uniforms"}}, {}},
      {[&](auto cb) { k.displacement.encodeToCommandBuffer(cb, t("primary"), t("out"), b("map")); }, "",
       "computeDisplacementMap", {{0, "primary"}, {1, "out"}}, {{0, "map"}}, {}},
      {[&](auto cb) { k.displacement.encodeSheerGenerationToCommandBuffer(cb, t("Y"), t("out")); }, "",
       "computeSheerMap", {{0, "Y"}, {1, "out"}}, {}, {}},
  };
  for (const Case& c : cases) {
    // The recording gathers passes across command buffers, so without this the second case would
    // find two passes and fail the count below.
    bed.device->recording()->clear();
    // No commit is needed: passes are recorded as they are encoded.
    c.encode(bed.commandBuffer());
    const auto passes = bed.passes();
    // Stops here on a wrong count, since passes[0] is read below. The pipeline names the case
    // because some labels are empty.
    ASSERT_EQ(passes.size(), 1u) << c.pipeline;
    EXPECT_EQ(passes[0].kind, "compute") << c.pipeline;
    EXPECT_EQ(passes[0].label, c.label) << c.pipeline;
    EXPECT_EQ(passes[0].pipeline, c.pipeline);
    // Whole maps are compared, so an extra binding fails as well as a missing or swapped one.
    EXPECT_EQ(passes[0].textures, c.textures) << c.pipeline;
    EXPECT_EQ(passes[0].buffers, c.buffers) << c.pipeline;
    // Checks just the listed indices; at() throws for an index that was never bound, which also
    // fails the test.
    for (const auto& [index, value] : c.bytes) EXPECT_EQ(passes[0].bytes.at(index), value) << c.pipeline;
    ASSERT_FALSE(passes[0].work.empty());
    // rfind from position 0 is a prefix test: the last command must be a dispatch, whatever its
    // sizes.
    EXPECT_EQ(passes[0].work.back().rfind("dispatch", 0), 0u) << passes[0].work.back();
  }
  EXPECT_TRUE(k.costMap.computePipeline() && k.costMap.warpDisplacementPipeline());
  EXPECT_TRUE(k.nadir.dualTrackEACRGBComputePipeline() && k.nadir.dualTrackEACYCbCrComputePipeline());
}

TEST(ZVSeamKernels, EmptyDestinationsEncodeNothing) {
  RendererTestBed bed(true);
  Kernels k(bed);
  auto empty = bed.texture("empty", PixelFormat::RGBA8Unorm, 0, 0);
  auto cb = bed.commandBuffer();
  k.nadir.encodeToCommandBuffer(cb, nullptr, nullptr, empty, nullptr, 0, 1);
  // The correction pass also takes nine arguments but ends in a bool; the float at the end selects
  // the two-track YCbCr overload.
  k.nadir.encodeToCommandBuffer(cb, nullptr, nullptr, nullptr, nullptr, TexturePtr(), nullptr, 0.0f, 1.0f);
  k.band.encodeToCommandBuffer(cb, nullptr, empty, nullptr);
  k.derivative.encodeToCommandBuffer(cb, nullptr, nullptr);
  k.costMap.encodeToCommandBuffer(cb, nullptr, nullptr, empty, nullptr);
  k.costMap.encodeToCommandBuffer(cb, nullptr, nullptr);
  k.displacement.encodeSheerGenerationToCommandBuffer(cb, nullptr, empty);
  EXPECT_TRUE(bed.passes().empty());
  EXPECT_FALSE(k.costMap.computePipeline()) << "nothing built for a pass that is not encoded";
}

TEST(ZVSeamKernels, CorrectionPassBindsTheShiftAndTheFrontFlag) {
  RendererTestBed bed(true);
  Kernels k(bed);
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, 8);
  auto fix = bed.texture("fix", PixelFormat::R16Unorm, 40, 1);
  auto out = bed.cube("out", PixelFormat::RGBA8Unorm, 8);
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out);
  auto iori = bed.device->newBuffer(64);
  iori->setLabel("iori");
  // The two calls differ only in the last flag, and the passes come back in call order: passes[0]
  // has true, passes[1] false.
  k.nadir.encodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, bed.metalState->vertexBufferStandard(), cube, fix,
                                iori, 0.05f, true);
  k.nadir.encodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, bed.metalState->vertexBufferStandard(), cube, fix,
                                iori, 0.05f, false);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].kind, "render");
  EXPECT_EQ(passes[0].label, "Cube Map Sheer Application Encoder");
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "cube"}, {1, "fix"}}));
  EXPECT_EQ(passes[0].buffers.at(0), "iori");
  EXPECT_EQ(passes[0].bytes.at(1), floatBytes(0.05f));
  // The flag is bound as a single byte, 1 or 0; a wider integer would fail on length.
  EXPECT_EQ(passes[0].bytes.at(2), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[1].bytes.at(2), std::vector<uint8_t>{0});
  EXPECT_EQ(passes[0].vertexBuffers.at(0), "vertexBufferStandard");
  // One strip of four vertices starting at vertex 0, so a single quad is the whole work of the
  // pass.
  EXPECT_EQ(passes[0].work, std::vector<std::string>{"draw triangleStrip 0 4"});
}

}  // namespace
