#pragma once
// Where the punch view's texels of one row read the cube: with a quad whose u runs along the row
// and v down the column, the byte offset of each texel's cube texel, by the same arithmetic in
// the same order as the per-texel form (a direction of (x, y, 1), turned or not — a rotation that
// sends it nowhere leaves it —, then its face and face texel, CubeMapGeometry.h), written without
// branches so that the compiler works on several texels at once. Any thread.

#include <cstdint>

#include "platform/gpu/SIMD.h"

namespace zv_shaders {

struct PunchRow {
  const float* x;                           // the direction's x of each column
  float y;                                  // and its y on this row
  const platform::simd_float4x4* rotation;  // none: unturned
  uint32_t size;                            // the cube's face size, 2 or more
  uint32_t faceBytes, rowBytes;             // the cube's steps from face to face and row to row

  // The offsets of `width` texels from the start of the cube's first face.
  void offsets(uint32_t width, uint32_t* __restrict out) const;
};

}  // namespace zv_shaders
