#pragma once
// Holds the planes of the latest bi-planar Y/CbCr pixel buffer it was shown as textures (Y as
// R8Unorm, CbCr as RG8Unorm, viewed in place), for a client that converts them itself; it
// encodes no GPU work of its own. One thread at a time.

#include <memory>

#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/TextureCache.h"
#include "platform/media/PixelBuffer.h"

class ZVColorConversionRenderer {
 public:
  // None for no device.
  static std::unique_ptr<ZVColorConversionRenderer> initWithDevice(platform::gpu::DevicePtr device,
                                                                   platform::gpu::LibraryPtr library);

  // Makes the buffer's planes the current textures. A buffer of fewer than two planes, or one
  // whose planes cannot both be viewed, leaves the current textures as they were.
  void displayPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer);

  const platform::gpu::TexturePtr& currentTextureY() const { return textureY_; }
  const platform::gpu::TexturePtr& currentTextureCbCr() const { return textureCbCr_; }
  const platform::gpu::CommandQueuePtr& commandQueue() const { return commandQueue_; }

 private:
  ZVColorConversionRenderer() = default;

  platform::gpu::DevicePtr device_;
  platform::gpu::CommandQueuePtr commandQueue_;
  platform::gpu::LibraryPtr library_;
  std::shared_ptr<platform::gpu::TextureCache> textureCache_;
  platform::gpu::TexturePtr textureY_;
  platform::gpu::TexturePtr textureCbCr_;
};
