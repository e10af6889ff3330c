/*
 * Encodes one compute pass that fills a band texture, either from a single colour texture or from
 * separate Y and CbCr textures. Each encode method rejects an empty destination, gets its pipeline
 * through its generate method, then hands the textures, buffers and destination size to the base
 * class. The two variants have separate pipeline slots, so using one doesn't build the other.
 */
#include "OmniraKit/Renderer/Kernels/ZVBandReprojectionKernel.h"

using platform::gpu::BufferPtr;
using platform::gpu::CommandBufferPtr;
using platform::gpu::TexturePtr;

void ZVBandReprojectionKernel::generateComputePipeline() {
  pipeline(rgb_, "overlapCreator", "Error occurred when compiling ComputePipeline %@");
}

void ZVBandReprojectionKernel::generateComputePipelineYUV() {
  pipeline(yuv_, "overlapCreatorYUV", "Error occurred when compiling ComputePipelineYUV %@");
}

void ZVBandReprojectionKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                     const TexturePtr& inputTexture,
                                                     const TexturePtr& destinationTexture,
                                                     const BufferPtr& calibrationDataBuffer) {
  if (!hasTexels(destinationTexture)) return;
  // Runs on every encode with no test of the slot here, so building only once rests on the
  // pipeline helper keeping a filled slot.
  generateComputePipeline();
  encodeCompute(commandBuffer, "ZVBandReprojectionEncoder", rgb_, {inputTexture, destinationTexture},
                {Argument::of(calibrationDataBuffer)}, nullptr, destinationTexture->width(),
                destinationTexture->height());
}

void ZVBandReprojectionKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                                     const TexturePtr& textureCbCr,
                                                     const TexturePtr& destinationTexture,
                                                     const BufferPtr& colorConversionBuffer,
                                                     const BufferPtr& calibrationDataBuffer) {
  if (!hasTexels(destinationTexture)) return;
  generateComputePipelineYUV();
  // Calibration is the second buffer here but the first in the RGB variant, because the colour
  // conversion matrix takes the first place.
  encodeCompute(commandBuffer, "ZVBandReprojectionYUVEncoder", yuv_, {textureY, textureCbCr, destinationTexture},
                {Argument::of(colorConversionBuffer), Argument::of(calibrationDataBuffer)}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}
