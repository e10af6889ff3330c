#pragma once
// The warp seam's first pass: one lens's overlap band reprojected into a band texture, from an
// RGB texture or from Y and CbCr planes with the colour conversion matrix. Pipelines are built on
// first use; nothing is encoded for an empty destination. Used from the thread that encodes the
// frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVBandReprojectionKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return rgb_; }
  const platform::gpu::ComputePipelineStatePtr& computePipelineYUV() const { return yuv_; }
  void generateComputePipeline();
  void generateComputePipelineYUV();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& calibrationDataBuffer);
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& textureY, const platform::gpu::TexturePtr& textureCbCr,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& colorConversionBuffer,
                             const platform::gpu::BufferPtr& calibrationDataBuffer);

 private:
  platform::gpu::ComputePipelineStatePtr rgb_, yuv_;
};
