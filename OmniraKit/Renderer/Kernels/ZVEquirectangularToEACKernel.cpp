/*
 * Encodes a single compute pass from an equirectangular texture to an EAC one, covering the
 * destination's full width and height.
 */
#include "OmniraKit/Renderer/Kernels/ZVEquirectangularToEACKernel.h"

void ZVEquirectangularToEACKernel::generateComputePipeline() {
  pipeline(computePipeline_, "equirectangularToEAC", "Error occurred when compiling ComputePipeline %@");
}

void ZVEquirectangularToEACKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                         const platform::gpu::TexturePtr& equirectangularTexture,
                                                         const platform::gpu::TexturePtr& destinationTexture,
                                                         const std::vector<platform::gpu::FencePtr>* fences) {
  if (!hasTexels(destinationTexture)) return;
  generateComputePipeline();
  // The fence pointer is forwarded untouched. Other kernels pass null for the same parameter when
  // they have no fences, while ZVEffect passes the address of its caller's vector.
  encodeCompute(commandBuffer, "EquirectangularToEACEncoder", computePipeline_,
                {equirectangularTexture, destinationTexture}, {}, fences, destinationTexture->width(),
                destinationTexture->height());
}
