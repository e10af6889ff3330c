/*
 * Fills a destination texture with one of two compute passes, a cost map from two input textures
 * or a displacement texture from a uniform buffer. Both encode paths run in the same order:
 * destination check, generate method, then encodeCompute with the destination's width and height
 * as the dispatch size.
 */
#include "OmniraKit/Renderer/Kernels/ZVCostMapKernel.h"

using platform::gpu::BufferPtr;
using platform::gpu::CommandBufferPtr;
using platform::gpu::TexturePtr;

// Leaves costMap_ as it is before calling the helper, so a pipeline from an earlier pass is still
// in the slot; the encoder comes through here for every non-empty destination.
void ZVCostMapKernel::generateComputePipeline() {
  pipeline(costMap_, "costMapGenerate", "Error occurred when compiling ComputePipeline %@");
}

void ZVCostMapKernel::generateWarpDisplacementPipeline() {
  pipeline(displacement_, "warpDisplacementMapGenerate", "Error occurred when compiling WarpDisplacementPipeline %@");
}

// The bound order differs from the parameter order: the front input arrives first but goes to
// texture 1, and the destination to texture 2.
void ZVCostMapKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& frontInputTexture,
                                            const TexturePtr& backInputTexture, const TexturePtr& destinationTexture,
                                            const BufferPtr& calibrationDataBuffer) {
  if (!hasTexels(destinationTexture)) return;
  generateComputePipeline();
  // The kernel reads the back lens at texture 0.
  encodeCompute(commandBuffer, "ZVComputeCostMapEncoder", costMap_,
                {backInputTexture, frontInputTexture, destinationTexture}, {Argument::of(calibrationDataBuffer)},
                nullptr, destinationTexture->width(), destinationTexture->height());
}

void ZVCostMapKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& destinationTexture,
                                            const BufferPtr& warpDisplacementDataBuffer) {
  if (!hasTexels(destinationTexture)) return;
  // Must precede encodeCompute, which receives displacement_ as it stands at that point.
  generateWarpDisplacementPipeline();
  encodeCompute(commandBuffer, "ZVWarpDisplacementMapEncoder", displacement_, {destinationTexture},
                {Argument::of(warpDisplacementDataBuffer)}, nullptr, destinationTexture->width(),
                destinationTexture->height());
}
