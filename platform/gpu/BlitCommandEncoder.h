#pragma once
// Encodes copies between textures and buffers. A copy outside either side, or between formats of
// different texel sizes, fails its command buffer and copies nothing. One thread at a time.

#include <memory>
#include <string>

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Fence.h"
#include "platform/gpu/GPURecording.h"
#include "platform/gpu/Region.h"
#include "platform/gpu/Texture.h"

namespace platform::gpu {

class BlitCommandEncoder {
 public:
  explicit BlitCommandEncoder(CommandBufferPtr buffer) : buffer_(std::move(buffer)) {}

  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

  void copyFromTexture(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel, Origin3 sourceOrigin,
                       Size3 sourceSize, TexturePtr destination, uint32_t destinationSlice, uint32_t destinationLevel,
                       Origin3 destinationOrigin);
  void copyFromBuffer(BufferPtr source, size_t sourceOffset, size_t sourceBytesPerRow, size_t sourceBytesPerImage,
                      Size3 sourceSize, TexturePtr destination, uint32_t destinationSlice, uint32_t destinationLevel,
                      Origin3 destinationOrigin);
  void copyFromTextureToBuffer(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel, Origin3 sourceOrigin,
                               Size3 sourceSize, BufferPtr destination, size_t destinationOffset,
                               size_t destinationBytesPerRow, size_t destinationBytesPerImage);
  void waitForFence(const FencePtr& fence);
  void updateFence(const FencePtr& fence);
  void endEncoding();

 private:
  CommandBufferPtr buffer_;
  std::string label_;
  RecordedPass recorded_;
  bool ended_ = false;
};

}  // namespace platform::gpu
