#pragma once
// The picture of a nadir strip whose right half is its left half moved `shift` rows down: rows
// textured smoothly enough over 8 rows to be found as features, irregularly enough that one
// offset matches best.

#include <cmath>
#include <cstdint>

inline uint8_t shearedStripChannel(int x, int y, int width, int shift, int channel) {
  if (channel == 3) return 0xFF;
  const int row = x < width / 2 ? y : y - shift;
  const double v = 128 + 60 * std::sin(row * 0.21 + channel) + 50 * std::sin(row * 0.047 + 2 * channel) +
                   12 * std::sin(row * 1.3);
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}
