#pragma once
// Sizes, origins and regions of textures and dispatch grids, in texels or threads.

#include <cstdint>

namespace platform::gpu {

struct Size3 {
  uint32_t width = 0, height = 0, depth = 0;
  bool operator==(const Size3&) const = default;
};

struct Origin3 {
  uint32_t x = 0, y = 0, z = 0;
  bool operator==(const Origin3&) const = default;
};

struct Region {
  Origin3 origin;
  Size3 size;
  static Region make2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height) { return {{x, y, 0}, {width, height, 1}}; }
  static Region make1D(uint32_t x, uint32_t width) { return {{x, 0, 0}, {width, 1, 1}}; }
  static Region make3D(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height, uint32_t depth) {
    return {{x, y, z}, {width, height, depth}};
  }
};

}  // namespace platform::gpu
