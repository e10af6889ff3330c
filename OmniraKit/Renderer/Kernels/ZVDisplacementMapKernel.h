#pragma once
// A displacement map applied to a texture, and a shear map from a Y plane: offered by the kernel
// set, encoded by no step of the current renderer. Pipelines are built on first use; nothing is
// encoded for an empty destination. Used from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVDisplacementMapKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return displacement_; }
  const platform::gpu::ComputePipelineStatePtr& sheerPipeline() const { return sheer_; }
  void generateComputePipeline();
  void generateSheerPipeline();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& primaryTexture,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& displacementMapDataBuffer);
  void encodeSheerGenerationToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                            const platform::gpu::TexturePtr& inputYTexture,
                                            const platform::gpu::TexturePtr& destinationTexture);

 private:
  platform::gpu::ComputePipelineStatePtr displacement_, sheer_;
};
