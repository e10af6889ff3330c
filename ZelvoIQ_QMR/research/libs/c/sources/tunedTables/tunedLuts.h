#pragma once
// The library's tuned 3-D colour look-up tables, one per illuminant: 33 × 33 × 33 grid points of
// three output channels, planar (element c × 35937 + r × 1089 + g × 33 + b). Read-only; shareable
// by any number of threads.

#include <cstdint>

namespace tunedLuts {

enum Illuminant : int {
  A = 0,
  D50 = 1,
  D78 = 2,
};

inline constexpr uint32_t kGridSize = 33;
inline constexpr uint32_t kNbElements = 3 * kGridSize * kGridSize * kGridSize;

// The table of an illuminant, or null outside 0..2.
const uint16_t* getPointer(int illuminant);
// Grid point i stands for the input's top bits: 16-bit level 2048 × i.
constexpr uint32_t LUTprec() { return 5; }

}  // namespace tunedLuts
