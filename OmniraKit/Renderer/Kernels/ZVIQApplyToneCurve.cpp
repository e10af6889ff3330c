/*
 * Encodes one compute pass that reads an image and a tone curve texture and writes a destination,
 * keeping its pipeline between calls.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQApplyToneCurve.h"

void ZVIQApplyToneCurve::generateComputePipeline() {
  computePipeline_.reset();
  pipeline(computePipeline_, "applyToneCurveKernel", "Error occurred when compiling ComputePipeline %@");
}

void ZVIQApplyToneCurve::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const platform::gpu::TexturePtr& inputTexture,
                                               const platform::gpu::TexturePtr& toneCurveTexture,
                                               const platform::gpu::TexturePtr& destTexture) {
  if (!hasTexels(destTexture)) return;
  if (!computePipeline_) generateComputePipeline();
  // The list order is part of the contract with the shader function: input, curve, then
  // destination. The pass is sized by the destination, not the input.
  encodeCompute(commandBuffer, "applyToneCurveEncoder", computePipeline_, {inputTexture, toneCurveTexture, destTexture},
                {}, nullptr, destTexture->width(), destTexture->height());
}
