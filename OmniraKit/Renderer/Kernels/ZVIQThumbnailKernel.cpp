/*
 * Encodes one compute pass whose grid is the destination's size, with a pipeline held between
 * calls instead of being rebuilt for each frame.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQThumbnailKernel.h"

void ZVIQThumbnailKernel::generateComputePipeline() {
  computePipeline_.reset();
  pipeline(computePipeline_, "computeThumbnail", "Error occurred when compiling ComputePipeline %@");
}

void ZVIQThumbnailKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                const platform::gpu::TexturePtr& inputTexture,
                                                const platform::gpu::TexturePtr& destTexture,
                                                const platform::gpu::BufferPtr& awbThumbData) {
  if (!hasTexels(destTexture)) return;
  // Comes after the size test, so an empty destination triggers no build; a pipeline still empty
  // after a failed build is tried again on the next call.
  if (!computePipeline_) generateComputePipeline();
  encodeCompute(commandBuffer, "computeThumbnailEncoder", computePipeline_, {inputTexture, destTexture},
                {Argument::of(awbThumbData)}, nullptr, destTexture->width(), destTexture->height());
}
