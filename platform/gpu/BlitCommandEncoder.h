#pragma once
// Encodes copies between textures and buffers. A copy outside either side, or between formats of
// different texel sizes, fails its command buffer and copies nothing. One thread at a time.

#include <memory>
#include <string>

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandEncoder.h"
#include "platform/gpu/Region.h"
#include "platform/gpu/Texture.h"

namespace platform::gpu {

class BlitCommandEncoder : public CommandEncoder {
 public:
  explicit BlitCommandEncoder(CommandBufferPtr buffer) : CommandEncoder(std::move(buffer), "blit") {}

  void copyFromTexture(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel, Origin3 sourceOrigin,
                       Size3 sourceSize, TexturePtr destination, uint32_t destinationSlice, uint32_t destinationLevel,
                       Origin3 destinationOrigin);
  void copyFromBuffer(BufferPtr source, size_t sourceOffset, size_t sourceBytesPerRow, size_t sourceBytesPerImage,
                      Size3 sourceSize, TexturePtr destination, uint32_t destinationSlice, uint32_t destinationLevel,
                      Origin3 destinationOrigin);
  void copyFromTextureToBuffer(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel, Origin3 sourceOrigin,
                               Size3 sourceSize, BufferPtr destination, size_t destinationOffset,
                               size_t destinationBytesPerRow, size_t destinationBytesPerImage);

 private:
  // On a recording device, records the copy and answers true: there is nothing to run.
  bool recordedCopy(const std::string& source, const std::string& destination);
};

}  // namespace platform::gpu
