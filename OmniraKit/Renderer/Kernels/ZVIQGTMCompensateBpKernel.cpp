/*
 * Encodes the black point compensation as one compute pass sized by its destination, building the
 * pipeline when the slot is empty and keeping it for later calls.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQGTMCompensateBpKernel.h"

void ZVIQGTMCompensateBpKernel::generateComputePipeline() {
  computePipeline_.reset();
  pipeline(computePipeline_, "compensateBlackpoint", "Error occurred when compiling ComputePipeline %@");
}

void ZVIQGTMCompensateBpKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                      const platform::gpu::TexturePtr& inputTexture,
                                                      const platform::gpu::TexturePtr& destTexture,
                                                      const platform::gpu::BufferPtr& blackpointParams,
                                                      const platform::gpu::BufferPtr& lumaCoeffs) {
  // Only the destination is tested here; the input texture and both parameter buffers are passed
  // on as given, so the caller must supply them.
  if (!hasTexels(destTexture)) return;
  if (!computePipeline_) generateComputePipeline();
  // Swapping the two buffers would still compile, since both have the same type.
  encodeCompute(commandBuffer, "iqCompensateBlackpointEncoder", computePipeline_, {inputTexture, destTexture},
                {Argument::of(blackpointParams), Argument::of(lumaCoeffs)}, nullptr, destTexture->width(),
                destTexture->height());
}
