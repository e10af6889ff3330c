/*
 * Converts between the two matrix types element by element, with the same column and row on both
 * sides, so nothing is transposed, and multiplies through GLKit's product.
 */
#include "OmniraKit/Players/ZVPlayerMatrices.h"

using platform::simd_float4x4;

simd_float4x4 ZVPlayerMatrices::identity() {
  simd_float4x4 m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

simd_float4x4 ZVPlayerMatrices::fromGLK(const platform::GLKMatrix4& g) {
  simd_float4x4 m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m.columns[c][r] = g.at(c, r);
  return m;
}

platform::GLKMatrix4 ZVPlayerMatrices::toGLK(const simd_float4x4& m) {
  platform::GLKMatrix4 g{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) g.at(c, r) = m.columns[c][r];
  return g;
}

simd_float4x4 ZVPlayerMatrices::multiply(const simd_float4x4& a, const simd_float4x4& b) {
  return fromGLK(platform::GLKMatrix4Multiply(toGLK(a), toGLK(b)));
}

// Reads from m, not from the copy, whose first column is already overwritten. The identity becomes
// first column (0, -1, 0, 0) and second (1, 0, 0, 0).
simd_float4x4 ZVPlayerMatrices::portraitTurn(const simd_float4x4& m) {
  simd_float4x4 turned = m;
  for (int r = 0; r < 4; ++r) {
    turned.columns[0][r] = -m.columns[1][r];
    turned.columns[1][r] = m.columns[0][r];
  }
  return turned;
}
