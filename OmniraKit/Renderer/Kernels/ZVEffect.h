#pragma once
// A generic one-texture effect as one compute pass, ordered against other work by fences: the pass
// waits for every fence, in order, before it runs and updates every one after it. The pipeline is
// built on first use; nothing is built or encoded for an empty destination. One thread at a time.

#include <vector>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVEffect : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const std::vector<platform::gpu::FencePtr>& fences);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
