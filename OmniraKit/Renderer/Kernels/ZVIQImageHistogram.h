#pragma once
// 4096-bin image histograms over 0 … 1 of 16-bit images: the red, green and blue bins of an RGBA
// image one channel after the other, or the bins of a one-channel image, as 32-bit counts. The
// pipeline is built on first use; nothing is encoded without a source or histogram buffer. Used
// from the thread that encodes the frame.

#include <cstddef>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQImageHistogram : public ZVRenderKernel {
 public:
  static constexpr size_t kBins = 4096;
  using ZVRenderKernel::ZVRenderKernel;

  // Bytes of the histogram of a source of that format: 3 or 1 channels × 4096 × 4; 0 for a
  // format it cannot measure.
  static size_t histogramSizeForSourceFormat(platform::gpu::PixelFormat format);

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& sourceTexture,
                             const platform::gpu::BufferPtr& histogram);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
