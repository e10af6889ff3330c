#pragma once
// Nearest-texel sampling of one texture at another's resolution, row by row: destination texel
// (x, y) of a W × H destination reads the texel under its centre, ((2x + 1)·w / 2W, (2y + 1)·h /
// 2H). Textures of the destination's size read texel (x, y) itself. Any thread.

#include <cstddef>
#include <cstdint>

#include "platform/gpu/Texture.h"

namespace zv_shaders {

inline uint32_t underCentre(uint32_t i, uint32_t n, uint32_t size) {
  if (n == size) return i;
  // A level of half the size (the pyramids' case): ((2i + 1)·size) / (4·size) is i / 2.
  if (n == 2 * size) return i >> 1;
  return static_cast<uint32_t>(((2 * uint64_t{i} + 1) * size) / (2 * uint64_t{n}));
}

// One row of `texture` as seen from destination row y of a width × height destination.
class SampledRow {
 public:
  SampledRow(const platform::gpu::Texture& texture, uint32_t slice, uint32_t y, uint32_t width, uint32_t height,
             size_t bytesPerTexel)
      : row_(texture.row(underCentre(y, height, texture.height()), slice)),
        size_(texture.width()),
        width_(width),
        bytes_(bytesPerTexel) {}
  const uint8_t* at(uint32_t x) const { return row_ + size_t{underCentre(x, width_, size_)} * bytes_; }

 private:
  const uint8_t* row_;
  uint32_t size_, width_;
  size_t bytes_;
};

}  // namespace zv_shaders
