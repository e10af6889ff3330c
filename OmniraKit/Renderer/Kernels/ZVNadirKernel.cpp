/*
 * Three overloads of one name cover two kinds of work. The first two are compute passes over a top
 * and a bottom track, each with its own pipeline member, so a caller using only one format never
 * builds the other. The third is a render pass that corrects a cube map with the caller's pipeline
 * and touches neither member. The argument types alone decide which one runs.
 */
#include "OmniraKit/Renderer/Kernels/ZVNadirKernel.h"

using platform::gpu::BufferPtr;
using platform::gpu::CommandBufferPtr;
using platform::gpu::TexturePtr;

void ZVNadirKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& eacTopTexture,
                                          const TexturePtr& eacBottomTexture, const TexturePtr& destinationTexture,
                                          const BufferPtr& ioriBuffer, float leftNormal, float rightNormal) {
  // Returning before the pipeline request means an empty destination costs no build.
  if (!hasTexels(destinationTexture)) return;
  pipeline(rgb_, "generateNadirTextureDualTrackRGB", "Error occurred when compiling DualTrackEACRGBComputePipeline %@");
  // The destination follows the two tracks at texture 2; the buffers are ioriBuffer at 0, then
  // leftNormal and rightNormal as plain floats at 1 and 2.
  encodeCompute(commandBuffer, "generateNadirTextureDualTrackRGB", rgb_,
                {eacTopTexture, eacBottomTexture, destinationTexture},
                {Argument::of(ioriBuffer), Argument::value(leftNormal), Argument::value(rightNormal)}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}

void ZVNadirKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& eacTopTextureY,
                                          const TexturePtr& eacTopTextureCbCr, const TexturePtr& eacBottomTextureY,
                                          const TexturePtr& eacBottomTextureCbCr, const TexturePtr& destinationTexture,
                                          const BufferPtr& ioriBuffer, float leftNormal, float rightNormal) {
  if (!hasTexels(destinationTexture)) return;
  pipeline(yCbCr_, "generateNadirTextureDualTrackYCbCr",
           "Error occurred when compiling DualTrackEACYCbCrComputePipeline %@");
  // Each track takes two textures here, luma before chroma, which moves the destination to texture
  // 4; the buffer order is the same as in the RGB form.
  encodeCompute(commandBuffer, "generateNadirTextureDualTrackYCbCr", yCbCr_,
                {eacTopTextureY, eacTopTextureCbCr, eacBottomTextureY, eacBottomTextureCbCr, destinationTexture},
                {Argument::of(ioriBuffer), Argument::value(leftNormal), Argument::value(rightNormal)}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}

void ZVNadirKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                          const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                          const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                          const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                                          const TexturePtr& sheerOffsetTexture, const BufferPtr& ioriBuffer,
                                          float nadirShiftAmount, bool front) {
  // The flag is passed as a byte of 1 or 0, giving the shader a fixed one-byte value at buffer 2
  // whatever the size of bool.
  const uint8_t frontByte = front ? 1 : 0;
  encodeRender(commandBuffer, passDescriptor, "Cube Map Sheer Application Encoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture, sheerOffsetTexture},
               {Argument::of(ioriBuffer), Argument::value(nadirShiftAmount), Argument::value(frontByte)});
}
