#pragma once
// The passes that work on the stitched cube: here the stabilization rotation as a cube-map render
// pass, with or without the rolling-shutter (ERS) correction of each lens. Each draws one quad
// into the caller's six-face pass with the caller's pipeline and checks nothing. One instance
// serves a renderer; each encoder call is used from one thread.

#include "OmniraKit/Renderer/ZVRenderKernel.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/Texture.h"

class ZVIQPostStitchKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  // "Stabilization ERS Cube Encoder": texture 0 the input cube; buffers 0 stabilization matrix,
  // 1 ERS uniforms, 2 front (master) and 3 back (slave) lens calibration, 4 ERS quaternions.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer,
                             const platform::gpu::TexturePtr& inputCubeTexture,
                             const platform::gpu::BufferPtr& stabilizationBuffer,
                             const platform::gpu::BufferPtr& ersUniformsBuffer,
                             const platform::gpu::BufferPtr& masterCalibrationDataBuffer,
                             const platform::gpu::BufferPtr& slaveCalibrationDataBuffer,
                             const platform::gpu::BufferPtr& ersQuaternionsBuffer);
  // "Stabilization Cube Encoder": texture 0 the input cube, buffer 0 the stabilization matrix.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer,
                             const platform::gpu::TexturePtr& inputCubeTexture,
                             const platform::gpu::BufferPtr& stabilizationBuffer);
};
