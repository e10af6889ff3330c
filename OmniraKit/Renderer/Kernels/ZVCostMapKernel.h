#pragma once
// The warp seam's cost map from the two lenses' derivatives (the back lens bound first), and the
// displacement texture from the displacement uniforms. Pipelines are built on first use; nothing
// is encoded for an empty destination. Used from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVCostMapKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return costMap_; }
  const platform::gpu::ComputePipelineStatePtr& warpDisplacementPipeline() const { return displacement_; }
  void generateComputePipeline();
  void generateWarpDisplacementPipeline();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& frontInputTexture,
                             const platform::gpu::TexturePtr& backInputTexture,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& calibrationDataBuffer);
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& warpDisplacementDataBuffer);

 private:
  platform::gpu::ComputePipelineStatePtr costMap_, displacement_;
};
