#pragma once
// The matrix steps a player view's camera needs between the keyframing code's matrices and the
// renderer's: both are column-major 4 × 4, multiplying column vectors. Pure functions.

#include "platform/gpu/GLKMath.h"
#include "platform/gpu/SIMD.h"

class ZVPlayerMatrices {
 public:
  static platform::simd_float4x4 identity();
  static platform::simd_float4x4 fromGLK(const platform::GLKMatrix4& g);
  static platform::GLKMatrix4 toGLK(const platform::simd_float4x4& m);
  // a × b: b applies first.
  static platform::simd_float4x4 multiply(const platform::simd_float4x4& a, const platform::simd_float4x4& b);
  // The portrait quarter turn (−90° about z, on the right): the first column becomes the negated
  // second, the second the former first.
  static platform::simd_float4x4 portraitTurn(const platform::simd_float4x4& m);
};
