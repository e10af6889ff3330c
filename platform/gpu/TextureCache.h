#pragma once
// Makes textures that view a pixel buffer's plane in place, copying nothing; each view holds the
// pixel buffer alive while anyone (a command buffer's work included) holds the view. The texel
// format is the caller's: a 'BGRA' plane viewed as RGBA8Unorm reads its bytes in memory order.
// Nothing is cached, so flush() has nothing to drop. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu/Texture.h"
#include "platform/media/PixelBuffer.h"

namespace platform::gpu {

class Device;

inline constexpr int32_t kTextureCacheErrorInvalidArgument = -6661;

class TextureCache {
 public:
  // None for no device.
  static std::shared_ptr<TextureCache> create(std::shared_ptr<Device> device);

  // None, with kTextureCacheErrorInvalidArgument, for no buffer, a plane it lacks, or a size
  // whose rows or height the plane cannot hold.
  TexturePtr createTextureFromImage(const media::PixelBufferPtr& buffer, PixelFormat format, uint32_t width,
                                    uint32_t height, size_t planeIndex, int32_t* status = nullptr);
  void flush() {}

 private:
  explicit TextureCache(std::shared_ptr<Device> device) : device_(std::move(device)) {}
  std::shared_ptr<Device> device_;
};

}  // namespace platform::gpu
