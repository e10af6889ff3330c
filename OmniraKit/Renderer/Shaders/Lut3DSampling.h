#pragma once
// The image-quality colour LUTs as the shader functions read them: a cube of N³ RGBA16Unorm
// texels in the library's element order (element red·N² + green·N + blue is texel (x, y, slice)
// = (blue, green, red)), read with trilinear interpolation. Two LUTs are blended by a pair of
// float weights, the first for the right (higher-temperature) LUT, the second for the left one.
// Any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/gpu/Texture.h"

namespace zv_shaders {

inline bool isLut3D(const platform::gpu::Texture* t) {
  return t && t->textureType() == platform::gpu::TextureType::Type3D &&
         t->pixelFormat() == platform::gpu::PixelFormat::RGBA16Unorm && t->width() >= 2 && t->height() == t->width() &&
         t->depth() == t->width();
}

// A LUT's colour at (r, g, b) in [0, 1], trilinear.
inline void lookUp3D(const platform::gpu::Texture& lut, const float rgb[3], float out[3]) {
  const uint32_t n = lut.width();
  uint32_t i0[3], i1[3];
  float f[3];
  for (int c = 0; c < 3; ++c) {
    const float p = std::clamp(rgb[c], 0.0f, 1.0f) * static_cast<float>(n - 1);
    i0[c] = std::min(static_cast<uint32_t>(p), n - 2);
    i1[c] = i0[c] + 1;
    f[c] = p - static_cast<float>(i0[c]);
  }
  out[0] = out[1] = out[2] = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const uint32_t r = corner & 1 ? i1[0] : i0[0], g = corner & 2 ? i1[1] : i0[1], b = corner & 4 ? i1[2] : i0[2];
    const float w = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) * (corner & 4 ? f[2] : 1 - f[2]);
    const auto* texel = reinterpret_cast<const uint16_t*>(lut.row(g, r)) + 4 * size_t{b};
    for (int c = 0; c < 3; ++c) out[c] += w * (texel[c] / 65535.0f);
  }
}

// The blend of two LUTs: weights[0] × right + weights[1] × left.
inline void lookUpBlended(const platform::gpu::Texture& left, const platform::gpu::Texture& right,
                          const float weights[2], const float rgb[3], float out[3]) {
  float l[3], r[3];
  lookUp3D(left, rgb, l);
  lookUp3D(right, rgb, r);
  for (int c = 0; c < 3; ++c) out[c] = weights[0] * r[c] + weights[1] * l[c];
}

}  // namespace zv_shaders
