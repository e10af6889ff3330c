#pragma once
// The geometry the renderer's cube-map passes share. Faces are numbered as GPU cube maps number
// them: 0 +X, 1 −X, 2 +Y, 3 −Y, 4 +Z, 5 −Z. A face texel's coordinates s, t run over [−1, 1],
// left to right and top to bottom, and point the direction
//   +X (1, −t, −s), −X (−1, −t, s), +Y (s, 1, t), −Y (s, −1, −t), +Z (s, −t, 1), −Z (−s, −t, −1).
// The equirectangular picture has longitude atan2(x, z) across (u = 0.5 + longitude / 2π, so +Z
// is the centre, +X a quarter to the right) and latitude asin(y) down from the top (v = 0.5 −
// latitude / π, +Y the top row).
//
// The EAC picture is 3 × 2 cells of equal size; a cell's coordinates (a, b) run over [−1, 1], left
// to right and top to bottom, equi-angular: the face coordinate of a is tan(a·π/4). Top row, the
// top track of a two-track recording: −X, +Z, +X, upright, (s, t) = (a', b'). Bottom row, the
// bottom track: −Y, −Z, +Y, each turned a quarter so that the row runs on without a break:
//   −Y (−b', −1, −a'), −Z (−b', a', −1), +Y (−b', 1, a'),
// with a' = tan(a·π/4), b' = tan(b·π/4). The lens seam z = 0 therefore runs down the middle
// column of each side cell (−X, +X, −Y, +Y), and the front lens (+Z) fills the top track's
// middle cell, the back lens (−Z) the bottom track's.
//
// A track recorded with overlap (width W) has a side region at each end and the middle cell
// between them; with the three overlap scales of the recording, as fractions of W,
//   side region = scale0 + 2·scale1, middle cell = scale2 (= 1 − 2·side region),
// a side region holds, left to right: the half cell of the lens on its left (a from −1 to 0,
// over scale0 / 2), that lens's picture going on past the seam (a from 0 to ε, over scale1), the
// other lens's picture from before the seam (a from −ε to 0, over scale1) and its half cell (a
// from 0 to 1, over scale0 / 2), where ε = 2·scale1 / scale0: both lenses' pictures keep the
// density of the cell across their overlap band. Scales (1/3, 0, 1/3) are a track without
// overlap. Any thread.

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

// The direction of the centre of texel (x, y) of a width × height equirectangular picture: the
// inverse of equirectangularFromDirection, longitude 0 (+Z) in the middle column, up at the top.
inline platform::simd_float3 equirectangularTexelDirection(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const float latitude = kPi / 2 - (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * kPi;
  const float longitude = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2 * kPi - kPi;
  return {std::cos(latitude) * std::sin(longitude), std::sin(latitude), std::cos(latitude) * std::cos(longitude)};
}

// A texel index for a normalised coordinate, clamped to the edge.
inline uint32_t texelIndex(float coordinate, uint32_t size) {
  const float f = coordinate * static_cast<float>(size);
  if (!(f > 0)) return 0;
  const auto i = static_cast<uint32_t>(f);
  return i >= size ? size - 1 : i;
}

// The direction of EAC cell `cell` (0 … 2 the top row left to right, 3 … 5 the bottom row) at
// cell coordinates (a, b).
inline platform::simd_float3 eacCellDirection(uint32_t cell, float a, float b) {
  const float s = std::tan(a * kPi / 4), t = std::tan(b * kPi / 4);
  switch (cell) {
    case 0: return cubeFaceDirection(1, s, t);
    case 1: return cubeFaceDirection(4, s, t);
    case 2: return cubeFaceDirection(0, s, t);
    case 3: return {-t, -1, -s};
    case 4: return {-t, s, -1};
    default: return {-t, 1, s};
  }
}

// The direction of a 3 × 2 EAC picture at picture coordinates (u, v), each over [0, 1] left to
// right and top to bottom: the cells split it at thirds and halves; outside values are held to it.
inline platform::simd_float3 eacPictureDirection(float u, float v) {
  const float x = u > 0 ? std::fmin(u, 1.0f) * 3 : 0, y = v > 0 ? std::fmin(v, 1.0f) * 2 : 0;
  const uint32_t column = x >= 2 ? 2 : static_cast<uint32_t>(x), row = y >= 1 ? 1 : 0;
  return eacCellDirection(3 * row + column, 2 * (x - static_cast<float>(column)) - 1,
                          2 * (y - static_cast<float>(row)) - 1);
}

// The EAC cell and cell coordinates (a, b) a direction (any length but zero) points at: the
// inverse of eacCellDirection.
inline void eacCellOf(platform::simd_float3 d, uint32_t& cell, float& a, float& b) {
  uint32_t face;
  float s, t, sa, tb;
  cubeFaceOf(d, face, s, t);
  switch (face) {
    case 1: cell = 0, sa = s, tb = t; break;
    case 4: cell = 1, sa = s, tb = t; break;
    case 0: cell = 2, sa = s, tb = t; break;
    case 3: cell = 3, sa = t, tb = -s; break;
    case 5: cell = 4, sa = -t, tb = s; break;
    default: cell = 5, sa = t, tb = -s; break;
  }
  a = std::atan(sa) * 4 / kPi;
  b = std::atan(tb) * 4 / kPi;
}

// Whether the front lens (+Z) is the one on the left of a side cell's seam.
inline bool eacFrontOnLeft(uint32_t cell) { return eacCellDirection(cell, -0.5f, 0).z > 0; }

// The overlap scales of a track: the side region, its cell part, each band and the middle cell.
struct EACOverlapScales {
  float face = 1.0f / 3, band = 0, middle = 1.0f / 3;
  float side() const { return face + 2 * band; }
  // Sound scales: positive cells, bands not negative, and the regions filling the track.
  bool usable() const {
    return face > 0 && band >= 0 && middle > 0 && std::fabs(2 * side() + middle - 1) < 1e-3f;
  }
};

// The track column (0 … 1 across the track) of cell coordinate a in `cell` as one lens sees it:
// the middle cell is one lens's alone; in a side cell the given lens's picture is read, held to
// its band's end where the direction lies beyond it.
inline float eacTrackColumn(const EACOverlapScales& scales, uint32_t cell, float a, bool front) {
  const uint32_t column = cell % 3;
  if (column == 1) return scales.side() + (a + 1) * 0.5f * scales.middle;
  const float start = column == 0 ? 0 : 1 - scales.side();
  // Held a sixty-fourth of the band short of its end, so that a nearest read stays in it.
  const float epsilon = scales.face > 0 ? 2 * scales.band / scales.face * (63.0f / 64) : 0;
  if (front == eacFrontOnLeft(cell)) {
    const float held = std::fmin(a, epsilon);
    return start + (held + 1) * 0.5f * scales.face;
  }
  const float held = std::fmax(a, -epsilon);
  return start + scales.side() - (1 - held) * 0.5f * scales.face;
}

}  // namespace zv_shaders
