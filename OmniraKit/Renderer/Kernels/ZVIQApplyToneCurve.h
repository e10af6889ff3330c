#pragma once
// A tone curve applied to an image as one compute pass. The pipeline is built on first use;
// nothing is built or encoded for an empty destination. Used from one thread at a time.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQApplyToneCurve : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& toneCurveTexture,
                             const platform::gpu::TexturePtr& destTexture);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
