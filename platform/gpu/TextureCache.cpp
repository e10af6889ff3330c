/*
 * Checks a requested size against one plane of a pixel buffer, then wraps that plane with
 * Texture::createView(). The buffer itself is passed as the view's owner, which keeps the plane's
 * memory alive. Each failure goes through one helper, so the optional status and the null result
 * agree.
 */
#include "platform/gpu/TextureCache.h"

#include "platform/gpu/Device.h"

namespace platform::gpu {

std::shared_ptr<TextureCache> TextureCache::create(std::shared_ptr<Device> device) {
  if (!device) return nullptr;
  return std::shared_ptr<TextureCache>(new TextureCache(std::move(device)));
}

TexturePtr TextureCache::createTextureFromImage(const media::PixelBufferPtr& buffer, PixelFormat format,
                                                uint32_t width, uint32_t height, size_t plane, int32_t* status) {
  auto fail = [&]() -> TexturePtr {
    if (status) *status = kTextureCacheErrorInvalidArgument;
    return nullptr;
  };
  if (!buffer) return fail();
  uint8_t* base = buffer->baseAddressOfPlane(plane);
  const size_t rowBytes = size_t{width} * bytesPerPixel(format);
  // This is the plane's pixel width in bytes, not its stride, so a view can't reach into row
  // padding. A plane of 64 four-byte pixels gives 256 bytes, enough for 32 texels of eight bytes.
  const size_t planeRowBytes = static_cast<size_t>(buffer->widthOfPlane(plane)) * buffer->bytesPerPixelOfPlane(plane);
  if (base == nullptr || rowBytes == 0 || rowBytes > planeRowBytes ||
      height > static_cast<uint32_t>(buffer->heightOfPlane(plane))) {
    return fail();
  }
  TexturePtr texture = Texture::createView(buffer, base, buffer->bytesPerRowOfPlane(plane), format, width, height);
  if (!texture) return fail();
  if (status) *status = 0;
  return texture;
}

}  // namespace platform::gpu
