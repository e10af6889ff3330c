#pragma once
// The warp seam's derivative pass: the image derivative of a band level. The pipeline is built on
// first use; nothing is encoded for an empty destination. Used from the thread that encodes the
// frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVImageDerivativeKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return pipeline_; }
  void generateComputePipeline();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& destinationTexture);

 private:
  platform::gpu::ComputePipelineStatePtr pipeline_;
};
