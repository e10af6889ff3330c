#pragma once
// Sphere fixtures of the stabilization and EAC tests: 4 × 4 float matrices, column by column as
// the renderer's buffers hold them, and the quarter of longitude an equirectangular column lies in.

#include <cmath>
#include <cstdint>

#include "platform/gpu/SIMD.h"

inline platform::simd_float4x4 identityMatrix() {
  platform::simd_float4x4 m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

// The quarter turn about +Y that takes +Z to +X (and +X to −Z).
inline platform::simd_float4x4 quarterTurnAboutY() {
  platform::simd_float4x4 m{};
  m.columns[0][2] = -1;
  m.columns[1][1] = 1;
  m.columns[2][0] = 1;
  m.columns[3][3] = 1;
  return m;
}

// 0 round longitude 0°, 1 round 90°, 2 round ±180°, 3 round −90°, for column x of `width`.
inline int longitudeQuarter(uint32_t x, uint32_t width) {
  const float longitude = ((x + 0.5f) / width - 0.5f) * 360.0f;
  return (static_cast<int>(std::lround(longitude / 90.0f)) + 4) % 4;
}
