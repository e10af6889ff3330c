#pragma once
// An edge filter in the manner of MPSImageSobel, on the CPU device: each colour channel of an
// 8-bit RGBA or BGRA source is filtered with the two 3 × 3 Sobel kernels, the destination channel
// is the magnitude sqrt(gx² + gy²) in the source's units, rounded and clamped to the channel's
// range; texels beyond the edge repeat the edge texel; alpha is opaque. Source and destination
// must have the same size and differ. Made once, encoded from one thread at a time.
#include <memory>
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/ComputePipelineState.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Texture.h"

namespace platform::gpu {

class MPSImageSobel {
 public:
  explicit MPSImageSobel(DevicePtr device);
  // One compute pass; a missing texture, other sizes or a format it does not read fail the
  // command buffer.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& sourceTexture,
                             const TexturePtr& destinationTexture) const;

  // The filter of rows [firstRow, endRow) of 4-byte texels, channel 3 written as 255; exposed for
  // the benchmark, which times the rows alone.
  static void filterRows(const uint8_t* source, size_t sourceBytesPerRow, uint8_t* destination,
                         size_t destinationBytesPerRow, uint32_t width, uint32_t height, uint32_t firstRow,
                         uint32_t endRow);

 private:
  DevicePtr device_;
  ComputePipelineStatePtr pipeline_;
};

}  // namespace platform::gpu
