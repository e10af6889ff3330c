#pragma once
// The render step that turns a Y/CbCr source (a luma and a chroma plane) into RGB in one render
// pass of the renderer's colour-conversion kernel: an equirectangular source into the faces of a
// cube (standard quad), a flat source into a flat texture (flipped quad, so it lands upright). It
// keeps no state and never commits the command buffer. Called on the thread that encodes the frame.

#include <memory>

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

class ZVRendererStepColorConversion {
 public:
  static void erpYCbCrToRGBOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                           const platform::gpu::TexturePtr& inputERPTextureY,
                                           const platform::gpu::TexturePtr& inputERPTextureCbCr,
                                           const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                           ZVRendererStateManager& stateManager);
  static void normalYCbCrToRGBOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                              const platform::gpu::TexturePtr& inputTextureY,
                                              const platform::gpu::TexturePtr& inputTextureCbCr,
                                              const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                              ZVRendererStateManager& stateManager);
  // Nothing to release.
  void free() {}
};
