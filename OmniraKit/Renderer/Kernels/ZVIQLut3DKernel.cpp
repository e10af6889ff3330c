/*
 * Encodes colour mapping through LUT textures and a tone curve, with one overload for a single LUT
 * and one for a weighted pair. Each overload has its own pipeline slot, filled the first time that
 * overload meets a destination with texels, so a caller that uses one form does not pay for
 * building the other.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQLut3DKernel.h"

using platform::gpu::CommandBufferPtr;
using platform::gpu::TexturePtr;

void ZVIQLut3DKernel::generateComputePipeline() {
  computePipeline_.reset();
  pipeline(computePipeline_, "applyColorMapping", "Error occurred when compiling ComputePipeline %@");
}

// Rebuilds only the two-LUT pipeline; the single-LUT slot is left as it is.
void ZVIQLut3DKernel::generateComputePipelineCombined() {
  computePipelineCombined_.reset();
  pipeline(computePipelineCombined_, "applyColorMappingWithLutInterp",
           "Error occurred when compiling ComputePipelineCombined %@");
}

void ZVIQLut3DKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                            const TexturePtr& lut3DTexture, const TexturePtr& toneCurveTexture,
                                            const TexturePtr& destTexture) {
  if (!hasTexels(destTexture)) return;
  if (!computePipeline_) generateComputePipeline();
  // The tone curve is third and the destination fourth, one place earlier than in the two-LUT
  // overload, so the two shader functions cannot share a texture layout.
  encodeCompute(commandBuffer, "iqLut3DEncoder", computePipeline_,
                {inputTexture, lut3DTexture, toneCurveTexture, destTexture}, {}, nullptr, destTexture->width(),
                destTexture->height());
}

void ZVIQLut3DKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                            const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
                                            const TexturePtr& toneCurveTexture, const TexturePtr& destTexture,
                                            const platform::gpu::BufferPtr& interpolationWeightsBuffer) {
  if (!hasTexels(destTexture)) return;
  if (!computePipelineCombined_) generateComputePipelineCombined();
  // The second LUT moves the curve and destination to the fourth and fifth places. The left LUT
  // must stay ahead of the right one, as both have the same type and a swap would compile.
  encodeCompute(commandBuffer, "iqLut3DEncoder", computePipelineCombined_,
                {inputTexture, left3DLutTexture, right3DLutTexture, toneCurveTexture, destTexture},
                {Argument::of(interpolationWeightsBuffer)}, nullptr, destTexture->width(), destTexture->height());
}
