#pragma once
// Small inputs shared by the image-quality tests: flat planar images and lens records.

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

inline vrqpreInputParams lensRecord(uint32_t gain, uint32_t exposureTime) {
  vrqpreInputParams p{};
  p.gain = gain;
  p.exposureTime = exposureTime;
  return p;
}

}  // namespace iqtest
