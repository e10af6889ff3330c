#pragma once
// Reprojects an equirectangular picture into a 3 × 2 EAC picture (the cell layout of
// Shaders/CubeMapGeometry.h). The pipeline is built on first use; nothing is encoded for an empty
// destination. Used from the thread that encodes the frame.

#include <vector>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVEquirectangularToEACKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();

  // Texture 0 the equirectangular input, 1 the EAC destination; waits on and then updates every
  // fence given.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& equirectangularTexture,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const std::vector<platform::gpu::FencePtr>* fences);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
