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
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/Buffer.h"

class ZVAdditionKernel;
class ZVRendererStateManager;

class ZVRendererStepLaplacian {
 public:
  void cubeMapLaplacianPyramidOnCommandBuffer(
      const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
      const ZVTexturePyramidPtr& frontTexturePyramid, const ZVTexturePyramidPtr& backTexturePyramid,
      const ZVTexturePyramidPtr& maskPyramid, const ZVTexturePyramidPtr& laplacianTexturePyramid,
      const std::vector<platform::gpu::RenderPassDescriptorPtr>& laplacianPyramidPassDescriptors,
      ZVRendererStateManager& stateManager, bool separateTopLaplacianTexture);
  // The same passes with the caller's kernel, pipelines and quad (a renderer without this state
  // manager). False, with nothing encoded, when a pyramid, descriptor list or the kernel falls
  // short of the levels.
  static bool cubeMapLaplacianPyramidOnCommandBuffer(
      const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
      const ZVTexturePyramidPtr& frontTexturePyramid, const ZVTexturePyramidPtr& backTexturePyramid,
      const ZVTexturePyramidPtr& maskPyramid, const ZVTexturePyramidPtr& laplacianTexturePyramid,
      const std::vector<platform::gpu::RenderPassDescriptorPtr>& laplacianPyramidPassDescriptors,
      ZVAdditionKernel* kernel, const platform::gpu::RenderPipelineStatePtr& firstLevelPipeline,
      const platform::gpu::RenderPipelineStatePtr& pipeline, const platform::gpu::BufferPtr& vertexBuffer,
      bool separateTopLaplacianTexture);
  void free() {}
};
