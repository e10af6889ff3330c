#pragma once
// The geometry the renderer's cube-map passes share. Faces are numbered as GPU cube maps number
// them: 0 +X, 1 −X, 2 +Y, 3 −Y, 4 +Z, 5 −Z. A face texel's coordinates s, t run over [−1, 1],
// left to right and top to bottom, and point the direction
//   +X (1, −t, −s), −X (−1, −t, s), +Y (s, 1, t), −Y (s, −1, −t), +Z (s, −t, 1), −Z (−s, −t, −1).
// The equirectangular picture has longitude atan2(x, z) across (u = 0.5 + longitude / 2π, so +Z
// is the centre, +X a quarter to the right) and latitude asin(y) down from the top (v = 0.5 −
// latitude / π, +Y the top row). Any thread.

#include <cmath>
#include <cstdint>

#include "platform/gpu/SIMD.h"

namespace zv_shaders {

inline constexpr float kPi = 3.14159265358979323846f;

// The direction of face coordinates (s, t) on `face`.
inline platform::simd_float3 cubeFaceDirection(uint32_t face, float s, float t) {
  switch (face) {
    case 0: return {1, -t, -s};
    case 1: return {-1, -t, s};
    case 2: return {s, 1, t};
    case 3: return {s, -1, -t};
    case 4: return {s, -t, 1};
    default: return {-s, -t, -1};
  }
}

// The face and face coordinates (s, t) in [−1, 1] a direction (any length but zero) points at:
// the inverse of cubeFaceDirection.
inline void cubeFaceOf(platform::simd_float3 d, uint32_t& face, float& s, float& t) {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (ax >= ay && ax >= az) {
    face = d.x > 0 ? 0 : 1;
    s = (d.x > 0 ? -d.z : d.z) / ax;
    t = -d.y / ax;
  } else if (ay >= az) {
    face = d.y > 0 ? 2 : 3;
    s = d.x / ay;
    t = (d.y > 0 ? d.z : -d.z) / ay;
  } else {
    face = d.z > 0 ? 4 : 5;
    s = (d.z > 0 ? d.x : -d.x) / az;
    t = -d.y / az;
  }
}

// Face coordinate of texel centre i of n.
inline float faceCoordinate(uint32_t i, uint32_t n) { return (2.0f * static_cast<float>(i) + 1.0f) / n - 1.0f; }

// Equirectangular (u, v) in [0, 1] of a direction (any length but zero).
inline platform::simd_float2 equirectangularFromDirection(platform::simd_float3 d) {
  const float longitude = std::atan2(d.x, d.z);
  const float latitude = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  return {0.5f + longitude / (2 * kPi), 0.5f - latitude / kPi};
}

// A texel index for a normalised coordinate, clamped to the edge.
inline uint32_t texelIndex(float coordinate, uint32_t size) {
  const float f = coordinate * static_cast<float>(size);
  if (!(f > 0)) return 0;
  const auto i = static_cast<uint32_t>(f);
  return i >= size ? size - 1 : i;
}

}  // namespace zv_shaders
