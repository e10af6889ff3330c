/*
 * Encodes one compute pass from an input texture to a destination, with the grid set to the
 * destination's size and no buffers bound.
 */
#include "OmniraKit/Renderer/Kernels/ZVImageDerivativeKernel.h"

void ZVImageDerivativeKernel::generateComputePipeline() {
  pipeline(pipeline_, "imageDerivative", "Error occurred when compiling ComputePipeline %@");
}

void ZVImageDerivativeKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                    const platform::gpu::TexturePtr& inputTexture,
                                                    const platform::gpu::TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  // Called on every encode with no null test here, unlike kernels that check their pipeline first;
  // the member is passed on as it stands, without a reset.
  generateComputePipeline();
  encodeCompute(commandBuffer, "ZVImageDerivativeEncoder", pipeline_, {inputTexture, destinationTexture}, {}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}
