#pragma once
// The white-balance thumbnail: the statistics image reduced to 45 × 30 windows, each texel the
// window's mean red, green and blue and its unsaturated share, as the image-quality library's
// reference thumbnail computes them. The pipeline is built on first use; nothing is encoded for an
// empty destination. Used from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQThumbnailKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();

  // Statistics image at texture 0, thumbnail at 1, the 16-byte window record at buffer 0.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture, const platform::gpu::TexturePtr& destTexture,
                             const platform::gpu::BufferPtr& awbThumbData);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
