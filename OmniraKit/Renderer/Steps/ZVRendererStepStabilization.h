#pragma once
// Stabilization of a stitch pass: the stitched cube turned by the frame's stabilization matrix,
// with the rolling-shutter (ERS) correction of each lens when the frame has ERS quaternions, and
// an equirectangular RGB picture drawn into a cube through the matrix. Each operation is one render
// pass into the caller's cube descriptor, with the kernels, pipeline states and quad of the state
// manager; nothing is committed. Called on the thread that encodes the frame.

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

class ZVRendererStepStabilization {
 public:
  // The ERS form: the front and back lens buffers of the state manager's calibration go with it.
  static void cubeMapStabilizationOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                  const platform::gpu::TexturePtr& inputCubeTexture,
                                                  const platform::gpu::BufferPtr& stabilizationBuffer,
                                                  const platform::gpu::BufferPtr& ersUniformsBuffer,
                                                  const platform::gpu::BufferPtr& ersQuaternionsBuffer,
                                                  const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                  ZVRendererStateManager& stateManager);
  static void cubeMapStabilizationOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                  const platform::gpu::TexturePtr& inputCubeTexture,
                                                  const platform::gpu::BufferPtr& stabilizationBuffer,
                                                  const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                  ZVRendererStateManager& stateManager);
  static void erpStabilizationOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                              const platform::gpu::TexturePtr& inputERPTexture,
                                              const platform::gpu::BufferPtr& stabilizationBuffer,
                                              const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                              ZVRendererStateManager& stateManager);
  void free() {}
};
