#pragma once
// The one-level blend of the two lens cubes: the masked mix of front and back in one cube render
// pass into the output descriptor, with the coarsest multiband level's pipeline. Nothing kept or
// committed; the encoding thread.

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

class ZVRendererStepNoMultibandMaskCombine {
 public:
  static void cubeMapNoMultibandMaskCombineOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                           const platform::gpu::TexturePtr& frontTexture,
                                                           const platform::gpu::TexturePtr& backTexture,
                                                           const platform::gpu::TexturePtr& maskTexture,
                                                           const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                           ZVRendererStateManager& stateManager);
  void free() {}
};
