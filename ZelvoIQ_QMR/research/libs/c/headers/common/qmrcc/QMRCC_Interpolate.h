#pragma once
// Piecewise-linear lookup in tuned tables. A table is n rows of `width` values over n ascending
// keys; a 2-D table is laid out [nA][nB][width]. Plain functions, safe from any thread.

#include <cstdint>
#include <type_traits>

namespace qmrcc {

// Finds the segment that holds `key`. Callers start with index 0, num 0, den 1; with n = 0 nothing
// is written, and a key outside the keys gives the first or the last row (num 0).
template <typename K>
void QMRCC_Interpolate1D_coeffs(const K* keys, uint32_t n, K key, uint32_t& index, K& num, K& den) {
  if (n == 0) return;
  if (n == 1 || key <= keys[0]) {
    index = 0;
    num = 0;
    return;
  }
  if (key >= keys[n - 1]) {
    index = n - 1;
    num = 0;
    return;
  }
  uint32_t i = 0;
  while (!(key <= keys[i + 1])) ++i;
  index = i;
  num = static_cast<K>(key - keys[i]);
  den = static_cast<K>(keys[i + 1] - keys[i]);
}

namespace detail {

// Integer results round half away from zero (in double, after the float interpolation).
template <typename V>
V roundToValue(float v) {
  double d = v;
  d += d <= 0.0 ? -0.5 : 0.5;
  return static_cast<V>(static_cast<int64_t>(d));
}

template <typename V, typename K>
V lerp(V a, V b, K num, K den) {
  const float fnum = static_cast<float>(num);
  const float fden = static_cast<float>(den);
  if constexpr (std::is_floating_point_v<V>) {
    return (b - a) * fnum / fden + a;
  } else {
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const float r = b <= a ? fa - (fa - fb) * fnum / fden : fa + (fb - fa) * fnum / fden;
    return roundToValue<V>(r);
  }
}

}  // namespace detail

template <typename K, typename V>
void QMRCC_Interpolate1D_values(const V* values, uint32_t n, uint32_t width, V* out, uint32_t index, K num, K den) {
  if (n == 0) return;
  const V* a = values + static_cast<uint64_t>(index) * width;
  if (num == 0) {
    for (uint32_t c = 0; c < width; ++c) out[c] = a[c];
    return;
  }
  const V* b = a + width;
  for (uint32_t c = 0; c < width; ++c) out[c] = detail::lerp(a[c], b[c], num, den);
}

template <typename K, typename V>
void QMRCC_Interpolate1D(const K* keys, const V* values, uint32_t n, K key, uint32_t width, V* out) {
  uint32_t index = 0;
  K num = 0;
  K den = 1;
  QMRCC_Interpolate1D_coeffs(keys, n, key, index, num, den);
  QMRCC_Interpolate1D_values(values, n, width, out, index, num, den);
}

// Bilinear lookup; an empty axis leaves `out` untouched (there is no cell to read).
template <typename K, typename V>
void QMRCC_Interpolate2D(const K* keysA, const K* keysB, const V* values, uint32_t nA, uint32_t nB, K keyA, K keyB,
                         uint32_t width, V* out) {
  if (nA == 0 || nB == 0) return;
  uint32_t iA = 0, iB = 0;
  K numA = 0, denA = 1, numB = 0, denB = 1;
  QMRCC_Interpolate1D_coeffs(keysA, nA, keyA, iA, numA, denA);
  QMRCC_Interpolate1D_coeffs(keysB, nB, keyB, iB, numB, denB);
  const uint64_t rowSize = static_cast<uint64_t>(nB) * width;
  const V* row = values + iA * rowSize;
  if (numA == 0) {
    QMRCC_Interpolate1D_values(row, nB, width, out, iB, numB, denB);
    return;
  }
  const V* next = row + rowSize;
  const uint64_t j = static_cast<uint64_t>(iB) * width;
  if (numB == 0) {
    for (uint32_t c = 0; c < width; ++c) out[c] = detail::lerp(row[j + c], next[j + c], numA, denA);
    return;
  }
  const float fnumB = static_cast<float>(numB);
  const float fdenB = static_cast<float>(denB);
  for (uint32_t c = 0; c < width; ++c) {
    const float v00 = static_cast<float>(row[j + c]), v10 = static_cast<float>(next[j + c]);
    const float v01 = static_cast<float>(row[j + width + c]), v11 = static_cast<float>(next[j + width + c]);
    const float a = v00 + (v10 - v00) * static_cast<float>(numA) / static_cast<float>(denA);
    const float b = v01 + (v11 - v01) * static_cast<float>(numA) / static_cast<float>(denA);
    const float r = a + (b - a) * fnumB / fdenB;
    if constexpr (std::is_floating_point_v<V>) {
      out[c] = r;
    } else {
      out[c] = detail::roundToValue<V>(r);
    }
  }
}

}  // namespace qmrcc
