/*
 * Encodes Gaussian blurs as compute passes, plus a cube-map pass as a render pass. The four public
 * compute methods differ only in the pipeline slot, build method and label they hand to
 * encodeBlur, which checks the destination, fills the slot if it is empty and encodes the pass.
 * The slots are the only state this class adds, so a pipeline built by one call serves the later
 * ones. The build methods can also be called ahead of time, which spares the first blur the build.
 * The cube pass uses none of the slots.
 */
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"

using platform::gpu::CommandBufferPtr;
using platform::gpu::TexturePtr;

// Emptying the slot first makes a repeated call build anew, and an earlier pipeline cannot stay in
// use if the new build yields nothing.
void ZVGaussianBlurKernel::generateNoMipMapComputePipeline() {
  noMipMap_.reset();
  pipeline(noMipMap_, "gaussianBlurNoMipMap", "Error occurred when compiling NoMipMapComputePipeline %@");
}

void ZVGaussianBlurKernel::generateNoMipMapHalfComputePipeline() {
  noMipMapHalf_.reset();
  pipeline(noMipMapHalf_, "gaussianBlurNoMipMapHalf", "Error occurred when compiling NoMipMapHalfComputePipeline %@");
}

void ZVGaussianBlurKernel::generateFiveByFiveComputePipeline() {
  fiveByFive_.reset();
  pipeline(fiveByFive_, "gaussianBlur5x5", "Error occurred when compiling FiveByFiveComputePipeline %@");
}

void ZVGaussianBlurKernel::generateFiveByFiveHalfComputePipeline() {
  fiveByFiveHalf_.reset();
  pipeline(fiveByFiveHalf_, "gaussianBlur5x5Half", "Error occurred when compiling FiveByFiveHalfComputePipeline %@");
}

// `slot` and `generate` must belong together: the build method writes its own member, and `slot`
// sees the result only because it refers to that same member. With a mismatched pair, `slot` would
// still be empty when it is passed to encodeCompute.
void ZVGaussianBlurKernel::encodeBlur(const CommandBufferPtr& commandBuffer,
                                      platform::gpu::ComputePipelineStatePtr& slot,
                                      void (ZVGaussianBlurKernel::*generate)(), std::string_view label,
                                      const TexturePtr& input, const TexturePtr& destination, bool usingEAC) {
  // This comes before the build so that an empty destination costs no pipeline, and before the
  // width and height are read to size the pass.
  if (!hasTexels(destination)) return;
  if (!slot) (this->*generate)();
  const uint8_t eac = usingEAC ? 1 : 0;
  encodeCompute(commandBuffer, label, slot, {input, destination}, {Argument::value(eac)}, nullptr,
                destination->width(), destination->height());
}

void ZVGaussianBlurKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                                 const TexturePtr& destinationTexture, bool usingEAC) {
  encodeBlur(commandBuffer, noMipMap_, &ZVGaussianBlurKernel::generateNoMipMapComputePipeline,
             "gaussianBlurNoMipMap Encoder", inputTexture, destinationTexture, usingEAC);
}

void ZVGaussianBlurKernel::halfMethodEncodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                           const TexturePtr& inputTexture,
                                                           const TexturePtr& destinationTexture, bool usingEAC) {
  // The label is the same as for the full form, so only the pipeline tells the two passes apart.
  encodeBlur(commandBuffer, noMipMapHalf_, &ZVGaussianBlurKernel::generateNoMipMapHalfComputePipeline,
             "gaussianBlurNoMipMap Encoder", inputTexture, destinationTexture, usingEAC);
}

void ZVGaussianBlurKernel::encode5x5BlurCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                      const TexturePtr& inputTexture,
                                                      const TexturePtr& destinationTexture, bool usingEAC) {
  encodeBlur(commandBuffer, fiveByFive_, &ZVGaussianBlurKernel::generateFiveByFiveComputePipeline,
             "gaussianBlur5x5 Encoder", inputTexture, destinationTexture, usingEAC);
}

void ZVGaussianBlurKernel::encode5x5HalfBlurCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                          const TexturePtr& inputTexture,
                                                          const TexturePtr& destinationTexture, bool usingEAC) {
  encodeBlur(commandBuffer, fiveByFiveHalf_, &ZVGaussianBlurKernel::generateFiveByFiveHalfComputePipeline,
             "gaussianBlur5x5 Encoder", inputTexture, destinationTexture, usingEAC);
}

// There is no size check and no build on demand here: the caller supplies the pass, the pipeline
// state and the vertex buffer, and the target is whatever the pass descriptor names.
void ZVGaussianBlurKernel::gaussianCubeEncodeToCommandBuffer(
    const CommandBufferPtr& commandBuffer, const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
    const platform::gpu::RenderPipelineStatePtr& renderPipelineState, const platform::gpu::BufferPtr& vertexBuffer,
    const TexturePtr& inputCubeTexture) {
  encodeRender(commandBuffer, passDescriptor, "Cube Map Gaussian Blur Encoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture}, {});
}
