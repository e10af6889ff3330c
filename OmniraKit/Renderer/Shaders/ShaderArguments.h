#pragma once
// What the seam shader functions check of their arguments before they touch a row: the texel
// formats they read, a scalar bound by value, and the rows of a compute grid that fall inside the
// destination. Any thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "platform/gpu/ArgumentTable.h"
#include "platform/gpu/Function.h"
#include "platform/gpu/Texture.h"

namespace zv_shaders {

// An 8-bit four-channel colour texture (RGBA8 or BGRA8).
inline bool isRGBA8(const platform::gpu::Texture* t) { return isColour8(t); }

// An R8Unorm luma plane and an RG8Unorm chroma plane at `first` and `first + 1`.
inline bool yCbCrPlanes(const platform::gpu::ArgumentTable& a, size_t first, const platform::gpu::Texture*& luma,
                        const platform::gpu::Texture*& chroma) {
  luma = a.texture(first);
  chroma = a.texture(first + 1);
  return luma && chroma && luma->pixelFormat() == platform::gpu::PixelFormat::R8Unorm &&
         chroma->pixelFormat() == platform::gpu::PixelFormat::RG8Unorm;
}

// A 4-byte float bound at `index`, or `otherwise` when none or not finite.
inline float floatArgument(const platform::gpu::ArgumentTable& a, size_t index, float otherwise) {
  const float* v = a.as<float>(index);
  return v && std::isfinite(*v) ? *v : otherwise;
}

// The columns and the end row of a compute grid's rows inside the destination; false when none.
inline bool clipRows(const platform::gpu::ComputeRows& rows, const platform::gpu::Texture& destination,
                     uint32_t& width, uint32_t& end) {
  width = std::min(rows.width, destination.width());
  end = std::min(rows.endRow, destination.height());
  return rows.slice == 0 && rows.firstRow < end && width > 0;
}

}  // namespace zv_shaders
