/*
 * Turns one row of view directions (x[i], y, 1) into byte offsets of the nearest cube-map texels,
 * without touching any pixels. PunchRow::offsets hands over to a dispatcher that picks the rotated
 * or unrotated loop once per row, so the loop itself carries no such test. Each direction goes to
 * the face of its largest axis, then to a clamped texel on it.
 */
#include "OmniraKit/Renderer/Shaders/PunchRow.h"

#include <cmath>

#include "OmniraKit/Renderer/Shaders/ShaderClones.h"

namespace zv_shaders {

namespace {

// Selections on whole masks rather than jumps (`&` and `|` where `&&` and `||` would branch), so the
// loop takes vectors.
template <bool turn>
[[gnu::always_inline]] inline void rowOffsets(const PunchRow& row, uint32_t width, uint32_t* __restrict offsets) {
  const float* __restrict xs = row.x;
  const float dy = row.y, n = static_cast<float>(row.size), last = static_cast<float>(row.size - 1);
  const platform::simd_float4x4 m = turn ? *row.rotation : platform::simd_float4x4{};
  // The y column's share is the same along the whole row, so it is worked out once.
  const float bx = m.columns[1].x * dy, by = m.columns[1].y * dy, bz = m.columns[1].z * dy;
  for (uint32_t i = 0; i < width; ++i) {
    const float dx = xs[i];
    float x = dx, y = dy, z = 1;
    if (turn) {
      const float rx = m.columns[0].x * dx + bx + m.columns[2].x, ry = m.columns[0].y * dx + by + m.columns[2].y,
                  rz = m.columns[0].z * dx + bz + m.columns[2].z;
      // A direction rotated to exactly zero would give 0 / 0 below, so the unrotated one stands
      // in.
      const bool none = (rx == 0) & (ry == 0) & (rz == 0);
      x = none ? dx : rx, y = none ? dy : ry, z = none ? 1.0f : rz;
    }
    // Every comparison is made for every texel: a float comparison made only on one side of a
    // selection would keep the selection a jump.
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    const bool px = x > 0, py = y > 0, pz = z > 0;
    // Ties go to X, then Y, so exactly one face is chosen.
    const bool onX = (ax >= ay) & (ax >= az), onY = !onX & (ay >= az);
    const float major = onX ? ax : onY ? ay : az;
    const float ns = onX ? (px ? -z : z) : onY ? x : (pz ? x : -x);
    const float nt = onX ? -y : onY ? (py ? z : -z) : -y;
    const uint32_t face = onX ? (px ? 0u : 1u) : onY ? (py ? 2u : 3u) : (pz ? 4u : 5u);
    const float fs = (ns / major + 1) * 0.5f * n, ft = (nt / major + 1) * 0.5f * n;
    // A direction on the face's far edge gives fs = n, one past the end: with size 512, 512
    // becomes 511.
    const float hs = fs < last ? fs : last, ht = ft < last ? ft : last;
    const auto s = static_cast<uint32_t>(static_cast<int32_t>(fs > 0 ? hs : 0.0f));
    const auto t = static_cast<uint32_t>(static_cast<int32_t>(ft > 0 ? ht : 0.0f));
    // The sum is 32-bit, so all six faces together must stay below 4 GiB.
    offsets[i] = face * row.faceBytes + t * row.rowBytes + 4 * s;
  }
}

ZV_SHADER_CLONES_EXACT
void rowOffsets(const PunchRow& row, uint32_t width, uint32_t* __restrict offsets) {
  if (row.rotation)
    rowOffsets<true>(row, width, offsets);
  else
    rowOffsets<false>(row, width, offsets);
}

}  // namespace

void PunchRow::offsets(uint32_t width, uint32_t* __restrict out) const { rowOffsets(*this, width, out); }

}  // namespace zv_shaders
