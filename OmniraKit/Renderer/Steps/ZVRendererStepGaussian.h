#pragma once
// The Gaussian pyramid of one lens cube: level i blurred and halved from level i − 1, one cube
// render pass per level through its pass descriptor (level 0 is the lens image itself). Kernel,
// pipeline and quad come from the state manager; nothing is kept and nothing committed. A pyramid
// or descriptor list shorter than the levels asked for stops at its end. Called on the thread
// that encodes the frame.

#include <cstdint>
#include <vector>

#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/Buffer.h"

class ZVGaussianBlurKernel;
class ZVRendererStateManager;

class ZVRendererStepGaussian {
 public:
  void cubeMapGaussianPyramidOnCommandBuffer(
      const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
      const ZVTexturePyramidPtr& texturePyramid,
      const std::vector<platform::gpu::RenderPassDescriptorPtr>& texturePyramidPassDescriptors,
      ZVRendererStateManager& stateManager);
  // The same passes with the caller's kernel, pipeline and quad (a renderer without this state
  // manager); nothing without a kernel.
  static void cubeMapGaussianPyramidOnCommandBuffer(
      const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
      const ZVTexturePyramidPtr& texturePyramid,
      const std::vector<platform::gpu::RenderPassDescriptorPtr>& texturePyramidPassDescriptors,
      ZVGaussianBlurKernel* kernel, const platform::gpu::RenderPipelineStatePtr& pipeline,
      const platform::gpu::BufferPtr& vertexBuffer);
  void free() {}
};
