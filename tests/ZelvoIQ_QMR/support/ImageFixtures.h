#pragma once
// Inputs shared by the image-quality tests and benchmarks: flat and textured planar images, lens
// records, and a checksum of whole outputs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"

namespace iqtest {

// Three planes (red, green, blue) of rows × cols values, each plane one value.
inline std::vector<uint16_t> flatPlanarImage(uint16_t rows, uint16_t cols, uint16_t r, uint16_t g, uint16_t b) {
  const size_t n = size_t{rows} * cols;
  std::vector<uint16_t> image(3 * n);
  std::fill(image.begin(), image.begin() + n, r);
  std::fill(image.begin() + n, image.begin() + 2 * n, g);
  std::fill(image.begin() + 2 * n, image.end(), b);
  return image;
}

// Three planes of rows × cols values: diagonal ramps that wrap around, with noise of growing width
// per plane (red ±255, green ±4095, blue the whole range), so every pass meets flat areas, edges,
// highlights and shadows.
inline std::vector<uint16_t> texturedPlanarImage(uint16_t rows, uint16_t cols) {
  const size_t n = size_t{rows} * cols;
  std::vector<uint16_t> image(3 * n);
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t x = static_cast<uint32_t>(i % cols), y = static_cast<uint32_t>(i / cols);
    const uint32_t base = (x * 61440u / cols + y * 15360u / rows) & 0xFFFF;
    image[i] = static_cast<uint16_t>((base + (seed >> 24)) & 0xFFFF);
    image[n + i] = static_cast<uint16_t>((base * 3 / 4 + (seed >> 20)) & 0xFFFF);
    image[2 * n + i] = static_cast<uint16_t>((base / 2 + (seed >> 16)) & 0xFFFF);
  }
  return image;
}

// FNV-1a over the values, for comparing a whole output with the one recorded when the pass was
// last changed on purpose.
template <class T>
uint64_t checksum(const T* values, size_t count) {
  uint64_t h = 0xcbf29ce484222325ULL;
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  for (size_t i = 0; i < count * sizeof(T); ++i) h = (h ^ bytes[i]) * 0x100000001b3ULL;
  return h;
}
template <class T>
uint64_t checksum(const std::vector<T>& values) {
  return checksum(values.data(), values.size());
}

inline vrqpreInputParams lensRecord(uint32_t gain, uint32_t exposureTime) {
  vrqpreInputParams p{};
  p.gain = gain;
  p.exposureTime = exposureTime;
  return p;
}

}  // namespace iqtest
