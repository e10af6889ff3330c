/*
 * Runs the nadir correction pass on a small patterned cube map and reads the texels back on the
 * CPU. The input cube encodes latitude in red, so a change in red tells how far the sampled
 * direction moved and which way. One helper paints that cube, another encodes the pass with a
 * uniform correction strip and waits for it, and a third flattens a cube into bytes for whole-cube
 * comparison. The input has to be painted before the pass is committed, and the output is read
 * after the wait.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/Kernels/ZVNadirKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "platform/gpu/RenderPipelineDescriptor.h"
#include "platform/gpu/Texture.h"

namespace {

using platform::gpu::PixelFormat;

constexpr uint32_t kFace = 32;

// A cube whose red channel is the band of its latitude coordinate v (twentieths), green and blue
// the texel's place, so that a texel from anywhere else shows.
platform::gpu::TexturePtr bandedCube(const RendererTestBed& bed) {
  auto cube = bed.cube("input", PixelFormat::RGBA8Unorm, kFace);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < kFace; ++y)
      for (uint32_t x = 0; x < kFace; ++x) {
        const auto uv = zv_shaders::equirectangularFromDirection(zv_shaders::cubeFaceDirection(
            face, zv_shaders::faceCoordinate(x, kFace), zv_shaders::faceCoordinate(y, kFace)));
        uint8_t* p = cube->row(y, face) + 4 * x;
        // The cast cuts v into 20 bands ten levels apart: v = 0.51 gives 10.2, so band 10 and red
        // 100. Even v = 1 gives 200, which fits the byte.
        p[0] = static_cast<uint8_t>(10 * static_cast<int>(uv.y * 20));
        // The sum reaches 620 at x = y = 31 and wraps modulo 256.
        p[1] = static_cast<uint8_t>(x * 7 + y * 13);
        p[2] = static_cast<uint8_t>(face * 40);
        p[3] = 255;
      }
  return cube;
}

// The correction pass of `front` with every correction texel at `fix`.
platform::gpu::TexturePtr correct(const RendererTestBed& bed, const platform::gpu::TexturePtr& input, uint16_t fix,
                                  float amount, bool front) {
  auto fixTexture = bed.textureManager->getTextureWithUsage(ZVTextureUsageNadirStrip, 40, 1);
  auto* texels = reinterpret_cast<uint16_t*>(fixTexture->texture()->row(0));
  for (int i = 0; i < 40; ++i) texels[i] = fix;
  platform::gpu::RenderPipelineDescriptor descriptor;
  descriptor.vertexFunction = bed.metalState->defaultLibrary()->newFunctionWithName("vertexTransformCubeFace");
  descriptor.fragmentFunction = bed.metalState->defaultLibrary()->newFunctionWithName("fragmentShaderNadirCorrectionCube");
  // One attachment per cube face, in the same format as the `out` cube the pass draws to.
  for (size_t i = 0; i < 6; ++i) descriptor.colorAttachmentPixelFormats[i] = PixelFormat::RGBA8Unorm;
  auto pipeline = bed.device->newRenderPipelineState(descriptor);
  EXPECT_TRUE(pipeline);
  auto out = bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
  const auto& kernels = bed.stateManager->kernels();
  ZVNadirKernel kernel(kernels->device(), kernels->library(), kernels->dispatchThreadsSupport());
  auto cb = bed.commandBuffer();
  kernel.encodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out), pipeline,
                               bed.metalState->vertexBufferStandard(), input, fixTexture->texture(), nullptr, amount,
                               front);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
  return out;
}

std::vector<uint8_t> bytesOf(const platform::gpu::TexturePtr& cube) {
  std::vector<uint8_t> out;
  // Copies 4 * kFace bytes of each row, so padding between rows can't make equal cubes differ.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < kFace; ++y) out.insert(out.end(), cube->row(y, face), cube->row(y, face) + 4 * kFace);
  return out;
}

}  // namespace

TEST(NadirShaders, ACorrectionOfNoShearLeavesTheCubeAsItWas) {
  RendererTestBed bed(false);
  auto input = bandedCube(bed);
  for (bool front : {true, false}) {
    EXPECT_EQ(bytesOf(correct(bed, input, 0, 0.05f, front)), bytesOf(input)) << front;
    EXPECT_EQ(bytesOf(correct(bed, input, 65535, 0.0f, front)), bytesOf(input)) << front << ": no range";
  }
}

TEST(NadirShaders, EachSideMovesHalfTheShearTowardTheOther) {
  RendererTestBed bed(false);
  auto input = bandedCube(bed);
  struct Case {
    bool front;
    uint16_t fix;
    // At v ≈ 0.51 a move of 0.05 reads 0.46 (band 9) or 0.56 (band 11). The half fix, 32767, moves
    // 0.025 to 0.535, still band 10, hence 0.
    int bandChange;
  };
  // A full-range shear of 0.1 in v moves each side 0.05, one band, the front up and the back down.
  for (const Case& c : {Case{true, 65535, -1}, Case{false, 65535, 1}, Case{false, 32767, 0}}) {
    auto out = correct(bed, input, c.fix, 0.1f, c.front);
    // The texel just below the centre of the +Z face sits at v ≈ 0.51, inside band 10.
    const uint8_t* before = input->row(kFace / 2, 4) + 4 * (kFace / 2);
    const uint8_t* after = out->row(kFace / 2, 4) + 4 * (kFace / 2);
    EXPECT_EQ(before[0], 100);
    EXPECT_EQ(after[0], 100 + 10 * c.bandChange) << c.front << " " << c.fix;
  }
}
