/*
 * Sizes and fills image histograms: the caller asks for the byte count of a source format,
 * provides a buffer of that size, and then encodes the counting pass.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQImageHistogram.h"

size_t ZVIQImageHistogram::histogramSizeForSourceFormat(platform::gpu::PixelFormat format) {
  switch (format) {
    // Three channels of 4096 four-byte counts make 49152 bytes; the one-channel case below needs
    // 16384. Alpha has no bins.
    case platform::gpu::PixelFormat::RGBA16Unorm: return 3 * kBins * sizeof(uint32_t);
    case platform::gpu::PixelFormat::R16Unorm: return kBins * sizeof(uint32_t);
    default: return 0;
  }
}

void ZVIQImageHistogram::generateComputePipeline() {
  computePipeline_.reset();
  pipeline(computePipeline_, "imageHistogram4096", "Error occurred when compiling ComputePipeline %@");
}

void ZVIQImageHistogram::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const platform::gpu::TexturePtr& sourceTexture,
                                               const platform::gpu::BufferPtr& histogram) {
  // The output is a buffer, so the source is what must have texels. The buffer's length is not
  // compared with the format's size here.
  if (!hasTexels(sourceTexture) || !histogram) return;
  if (!computePipeline_) generateComputePipeline();
  // One thread counts the whole image: the bins are shared by every pixel.
  encodeCompute(commandBuffer, "imageHistogramEncoder", computePipeline_, {sourceTexture},
                {Argument::of(histogram)}, nullptr, 1, 1);
}
