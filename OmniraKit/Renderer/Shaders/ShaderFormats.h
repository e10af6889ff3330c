#pragma once
// What the renderer's CPU shader functions share about their textures: the 8-bit formats they
// read and write, and tone curves (1-D float textures over [0, 1], read linearly). Any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/gpu/Texture.h"

namespace zv_shaders {

// Channels of an 8-bit unorm format (R8, RG8, RGBA8, BGRA8); 0 for any other.
inline size_t channels8(platform::gpu::PixelFormat format) {
  switch (format) {
    case platform::gpu::PixelFormat::R8Unorm: return 1;
    case platform::gpu::PixelFormat::RG8Unorm: return 2;
    case platform::gpu::PixelFormat::RGBA8Unorm:
    case platform::gpu::PixelFormat::BGRA8Unorm: return 4;
    default: return 0;
  }
}

// An 8-bit four-channel colour texture.
inline bool isColour8(const platform::gpu::Texture* t) { return t && channels8(t->pixelFormat()) == 4; }

class ToneCurve {
 public:
  // The curve in an R32Float texture of at least two entries; none otherwise.
  static ToneCurve of(const platform::gpu::Texture* t) {
    ToneCurve curve;
    if (t && t->pixelFormat() == platform::gpu::PixelFormat::R32Float && t->width() >= 2) {
      curve.entries_ = reinterpret_cast<const float*>(t->row(0));
      curve.count_ = t->width();
    }
    return curve;
  }
  explicit operator bool() const { return entries_ != nullptr; }
  // v in [0, 1] through the curve; v itself without one.
  float apply(float v) const {
    if (!entries_) return v;
    const float position = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(count_ - 1);
    const auto i = std::min(static_cast<uint32_t>(position), count_ - 1);
    const float a = entries_[i], b = entries_[std::min(i + 1, count_ - 1)];
    return a + (b - a) * (position - static_cast<float>(i));
  }
  uint8_t apply8(uint8_t v) const {
    const float out = apply(v / 255.0f) * 255.0f + 0.5f;
    return static_cast<uint8_t>(out < 0 ? 0 : out > 255 ? 255 : out);
  }

 private:
  const float* entries_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace zv_shaders
