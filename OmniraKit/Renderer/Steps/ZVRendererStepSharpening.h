#pragma once
// Sharpening of the stitched cube map: four render passes on one command buffer, each reading
// what the one before wrote: the input's luma, the luma's edges, the edges widened, then the
// sharpened cube made from the unsharpened input, the luma, the widened edges and the sharpening
// parameters into the output pass. Kernels, pipelines and quad come from the state manager; the
// step keeps nothing and never commits. Called on the thread that encodes the frame.

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

class ZVRendererStepSharpening {
 public:
  static void cubeMapSharpeningOnCommandBuffer(
      const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputCubeTexture,
      const platform::gpu::BufferPtr& rgb2LumaParams, const platform::gpu::TexturePtr& iqPostStitchLumaTexture,
      const platform::gpu::RenderPassDescriptorPtr& iqPostStitchLumaTexturePassDesc,
      const platform::gpu::TexturePtr& iqPostStitchEdgeTexture,
      const platform::gpu::RenderPassDescriptorPtr& iqPostStitchEdgeTexturePassDesc,
      const platform::gpu::TexturePtr& iqPostStitchDilatedEdgeTexture,
      const platform::gpu::RenderPassDescriptorPtr& iqPostStitchDilatedEdgeTexturePassDesc,
      const platform::gpu::BufferPtr& sharpeningParams, const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
      ZVRendererStateManager& stateManager);
  // Nothing to release.
  void free() {}
};
