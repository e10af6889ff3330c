#pragma once
// Fixed-point helpers shared by the image-quality blocks: shifts by a signed amount that never hit
// undefined behaviour, and the rounded shift of the core's conventions.

#include <cstdint>

namespace qmrcc {

// Left by `amount` when it is 0 or more, right by −amount otherwise; shifting every bit out gives 0.
constexpr uint64_t shiftBy(uint64_t v, int amount) {
  if (amount >= 0) return amount >= 64 ? 0 : v << amount;
  return -amount >= 64 ? 0 : v >> -amount;
}

// (v + half) >> n for v ≥ 0 and (v − half) >> n for v < 0, arithmetic shift (negative halves round down).
constexpr int64_t roundedShift(int64_t v, unsigned n) {
  if (n == 0) return v;
  const int64_t half = int64_t{1} << (n - 1);
  return v >= 0 ? (v + half) >> n : (v - half) >> n;
}

// round(a / n) of the core: (n + 2a) / (2n), unsigned.
constexpr uint64_t roundedDiv(uint64_t a, uint64_t n) { return n == 0 ? 0 : (n + 2 * a) / (2 * n); }

template <typename T>
constexpr T clampTo(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace qmrcc
