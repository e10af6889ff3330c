#pragma once
// 4 × 4 float matrices for stabilization tests, column by column as the renderer's buffers hold
// them.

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
