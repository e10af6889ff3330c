#pragma once
// The black point taken out of the colour-corrected statistics image, written as luma. The
// pipeline is built on first use; nothing is encoded for an empty destination. Used from the
// thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQGTMCompensateBpKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();

  // Input at texture 0, destination at 1; black points at buffer 0, luma coefficients at 1.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture, const platform::gpu::TexturePtr& destTexture,
                             const platform::gpu::BufferPtr& blackpointParams,
                             const platform::gpu::BufferPtr& lumaCoeffs);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
