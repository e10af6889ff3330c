#pragma once
// The multiband blend of the two lens pyramids, collapsed as it goes: the coarsest level is the
// masked mix of the two lenses, every finer level adds the masked mix of the lenses' detail to
// the blend of the level below it. One cube render pass per level, coarsest first, through that
// level's pass descriptor. With a separate top texture the result pyramid starts one level down
// (entry v holds level v + 1) and descriptor 0 draws the full-size result elsewhere. Short
// pyramids or descriptor lists encode nothing. Nothing kept or committed; the encoding thread.

#include <cstdint>
#include <vector>

#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"

class ZVRendererStateManager;

class ZVRendererStepLaplacian {
 public:
  void cubeMapLaplacianPyramidOnCommandBuffer(
      const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
      const ZVTexturePyramidPtr& frontTexturePyramid, const ZVTexturePyramidPtr& backTexturePyramid,
      const ZVTexturePyramidPtr& maskPyramid, const ZVTexturePyramidPtr& laplacianTexturePyramid,
      const std::vector<platform::gpu::RenderPassDescriptorPtr>& laplacianPyramidPassDescriptors,
      ZVRendererStateManager& stateManager, bool separateTopLaplacianTexture);
  void free() {}
};
