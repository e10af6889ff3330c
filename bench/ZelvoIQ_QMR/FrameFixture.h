#pragma once
// A 3840 × 1920 planar 16-bit RGB frame with some texture, the size the renderer works on.

#include <cstdint>
#include <vector>

namespace iqbench {

inline constexpr uint16_t kWidth = 3840;
inline constexpr uint16_t kHeight = 1920;

inline std::vector<uint16_t> makeFrame() {
  const size_t n = size_t{kWidth} * kHeight;
  std::vector<uint16_t> frame(3 * n);
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t base = static_cast<uint32_t>((i % kWidth) * 16 + (i / kWidth) * 8) & 0xFFFF;
    frame[i] = static_cast<uint16_t>((base + (seed >> 24)) & 0xFFFF);
    frame[n + i] = static_cast<uint16_t>((base * 3 / 4 + (seed >> 20)) & 0xFFFF);
    frame[2 * n + i] = static_cast<uint16_t>((base / 2 + (seed >> 16)) & 0xFFFF);
  }
  return frame;
}

}  // namespace iqbench
