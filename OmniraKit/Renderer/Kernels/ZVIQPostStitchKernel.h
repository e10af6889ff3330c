#pragma once
// The passes over the stitched image: here the stabilization rotation as cube-map render passes,
// with or without the rolling-shutter (ERS) correction of each lens. Each draws one quad into the
// caller's six-face pass with the caller's pipeline and checks nothing. Used from the thread that
// encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/Texture.h"

class ZVIQPostStitchKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;
  using TexturePtr = platform::gpu::TexturePtr;
  using BufferPtr = platform::gpu::BufferPtr;

  // The rolling-shutter data of a frame: the stabilization rotation, the ERS uniforms, the front
  // (master) and back (slave) lens calibrations and the ERS quaternions.
  struct ERSBuffers {
    BufferPtr stabilization, ersUniforms, masterCalibration, slaveCalibration, ersQuaternions;
  };

  // "Stabilization ERS Cube Encoder": texture 0 the input cube, buffers 0 … 4 as in ERSBuffers.
  void encodeStabilizationERSCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                                  const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                  const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                  const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                                  const ERSBuffers& ers) const;
  // "Stabilization Cube Encoder": texture 0 the input cube, buffer 0 the stabilization matrix.
  void encodeStabilizationCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                               const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                               const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                               const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                               const BufferPtr& stabilizationBuffer) const;
};
