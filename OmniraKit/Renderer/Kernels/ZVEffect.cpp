/*
 * Runs one compute function from an input texture to a destination, building the pipeline when its
 * slot is empty and handing the caller's fences to the base class.
 */
#include "OmniraKit/Renderer/Kernels/ZVEffect.h"

void ZVEffect::generateComputePipeline() {
  // Without the reset, a direct call would reach the helper with the old pipeline still in the
  // slot.
  computePipeline_.reset();
  pipeline(computePipeline_, "genericEffect", "Error occurred when compiling ComputePipeline %@");
}

void ZVEffect::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                     const platform::gpu::TexturePtr& inputTexture,
                                     const platform::gpu::TexturePtr& destinationTexture,
                                     const std::vector<platform::gpu::FencePtr>& fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!computePipeline_) generateComputePipeline();
  encodeCompute(commandBuffer, "Generic Effect", computePipeline_, {inputTexture, destinationTexture}, {}, &fences,
                destinationTexture->width(), destinationTexture->height());
}
