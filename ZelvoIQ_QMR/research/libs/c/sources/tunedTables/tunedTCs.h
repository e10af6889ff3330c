#pragma once
// The library's tuned tone curves: nine tables of 1024 entries, read-only and shareable by any
// number of threads.

#include <cstdint>

namespace tunedTCs {

enum Curve : int {
  flat_direct = 0,
  flat_inverse = 1,
  zelvo_color_direct = 2,
  zelvo_color_inverse = 3,
  sRGB_direct = 4,
  sRGB_inverse = 5,
  TC_full_direct = 6,
  TC_flatMode_direct = 7,
  TC_staticToneMapping = 8,
};

inline constexpr int kNbCurves = 9;
inline constexpr int kCurveSize = 1024;

// The table of a curve, or null outside 0..8.
const uint16_t* getPointer(int curve);

}  // namespace tunedTCs
