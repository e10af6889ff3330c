/*
 * Encodes two independent compute passes, one combining a texture with a displacement buffer and
 * one deriving a map from a Y texture alone, each with its own pipeline member and sized by its
 * destination.
 */
#include "OmniraKit/Renderer/Kernels/ZVDisplacementMapKernel.h"

using platform::gpu::CommandBufferPtr;
using platform::gpu::TexturePtr;

void ZVDisplacementMapKernel::generateComputePipeline() {
  pipeline(displacement_, "computeDisplacementMap", "Error occurred when compiling ComputePipeline %@");
}

void ZVDisplacementMapKernel::generateSheerPipeline() {
  pipeline(sheer_, "computeSheerMap", "Error occurred when compiling SheerPipeline %@");
}

// The source is bound at texture 0 and the destination at 1, so the two must not be swapped in the
// list. The null fence list means this pass takes no fences from its caller.
void ZVDisplacementMapKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                    const TexturePtr& primaryTexture,
                                                    const TexturePtr& destinationTexture,
                                                    const platform::gpu::BufferPtr& displacementMapDataBuffer) {
  if (!hasTexels(destinationTexture)) return;
  generateComputePipeline();
  encodeCompute(commandBuffer, "", displacement_, {primaryTexture, destinationTexture},
                {Argument::of(displacementMapDataBuffer)}, nullptr, destinationTexture->width(),
                destinationTexture->height());
}

void ZVDisplacementMapKernel::encodeSheerGenerationToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                                   const TexturePtr& inputYTexture,
                                                                   const TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  // Comes after the size check, so an empty destination does not trigger a build.
  generateSheerPipeline();
  // The empty braces are the buffer arguments: this function is given only its two textures.
  encodeCompute(commandBuffer, "", sheer_, {inputYTexture, destinationTexture}, {}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}
