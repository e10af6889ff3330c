#pragma once
// Small helpers of the GPU stand-in's tests: a queue's command buffer run to its end, and reading
// one texel.

#include <chrono>
#include <future>
#include <memory>

#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"

namespace platform::gpu::gputest {

inline simd_float4 texel(const Texture& t, uint32_t x, uint32_t y, uint32_t slice = 0) {
  return decodePixel(t.pixelFormat(), t.row(y, slice) + x * bytesPerPixel(t.pixelFormat()));
}

inline TexturePtr texture2D(PixelFormat format, uint32_t width, uint32_t height, const char* label = "t") {
  TexturePtr t = Device::createSystemDefault()->newTexture(TextureDescriptor::texture2D(format, width, height));
  if (t) t->setLabel(label);
  return t;
}

}  // namespace platform::gpu::gputest
