// The punch view's row form reads the cube texel the per-texel form reads: every texel of a table
// of face sizes, rotations and directions (face edges and corners, ties between axes, behind the
// view) against the direction's face and face texel found one by one.
#include "OmniraKit/Renderer/Shaders/PunchRow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"

namespace {

using platform::simd_float3;
using platform::simd_float4x4;

// The rotation of angle a about the unit axis (x, y, z), column after column.
simd_float4x4 rotation(float a, float x, float y, float z) {
  const float c = std::cos(a), s = std::sin(a), k = 1 - c;
  simd_float4x4 m{};
  m.columns[0] = {c + x * x * k, y * x * k + z * s, z * x * k - y * s, 0};
  m.columns[1] = {x * y * k - z * s, c + y * y * k, z * y * k + x * s, 0};
  m.columns[2] = {x * z * k + y * s, y * z * k - x * s, c + z * z * k, 0};
  m.columns[3] = {0, 0, 0, 1};
  return m;
}

uint32_t plainOffset(float x, float y, const simd_float4x4* m, uint32_t n, uint32_t faceBytes, uint32_t rowBytes) {
  simd_float3 d = {x, y, 1};
  if (m) {
    const simd_float3 r = {m->columns[0].x * d.x + m->columns[1].x * d.y + m->columns[2].x * d.z,
                           m->columns[0].y * d.x + m->columns[1].y * d.y + m->columns[2].y * d.z,
                           m->columns[0].z * d.x + m->columns[1].z * d.y + m->columns[2].z * d.z};
    if (r.x != 0 || r.y != 0 || r.z != 0) d = r;
  }
  uint32_t face;
  float s, t;
  zv_shaders::cubeFaceOf(d, face, s, t);
  return face * faceBytes + zv_shaders::texelIndex((t + 1) * 0.5f, n) * rowBytes +
         4 * zv_shaders::texelIndex((s + 1) * 0.5f, n);
}

TEST(PunchRow, EveryTexelReadsTheCubeTexelOfItsOwnDirection) {
  const simd_float4x4 turns[] = {rotation(0, 0, 1, 0), rotation(1.5707964f, 0, 1, 0), rotation(3.1415927f, 1, 0, 0),
                                 rotation(0.7f, 0.267261f, 0.534522f, 0.801784f), simd_float4x4{}};
  std::vector<float> xs;
  for (float x : {-3.0f, -1.0f, -0.999f, -0.5f, 0.0f, 0.25f, 1.0f, 1.0001f, 2.5f}) xs.push_back(x);
  for (int i = 0; i < 61; ++i) xs.push_back(-1.5f + 0.05f * static_cast<float>(i));
  std::vector<uint32_t> offsets(xs.size());
  for (uint32_t n : {2u, 3u, 7u, 64u, 255u})
    for (int turn = -1; turn < static_cast<int>(std::size(turns)); ++turn)
      for (float y : {-2.0f, -1.0f, -0.3f, 0.0f, 0.7f, 1.0f, 1.6f}) {
        const uint32_t rowBytes = 4 * n + 12, faceBytes = rowBytes * n;
        const simd_float4x4* m = turn < 0 ? nullptr : &turns[turn];
        const zv_shaders::PunchRow row{xs.data(), y, m, n, faceBytes, rowBytes};
        row.offsets(static_cast<uint32_t>(xs.size()), offsets.data());
        for (size_t i = 0; i < xs.size(); ++i)
          ASSERT_EQ(offsets[i], plainOffset(xs[i], y, m, n, faceBytes, rowBytes))
              << "size " << n << " rotation " << turn << " direction " << xs[i] << "," << y;
      }
}

}  // namespace
