#pragma once
// The quaternion Catmull-Rom spline on the SIMD quaternion (x, y, z, w in lanes 0 to 3), for the
// older keyframes manager and clients of the framework, with the conversions from and to the
// older graphics quaternion (the same four floats). Its slerp is the engine's, but takes the
// reciprocal and the reciprocal square root as hardware estimates refined by one Newton–Raphson
// step, so results agree with the engine's to a few units in the last place. Class methods only;
// any thread.
#include "platform/gpu/GLKMath.h"
#include "platform/gpu/SIMD.h"

class QuatMath {
 public:
  static platform::simd_float4 GLKQuatToSimdQuat(const platform::GLKQuaternion& q) { return {q.x, q.y, q.z, q.w}; }
  static platform::GLKQuaternion simdQuatToGLKQuat(const platform::simd_float4& q) { return {q.x, q.y, q.z, q.w}; }
  // Through q01 at t = 0 and q02 at t = 1, with q00 and q03 as the outer control rotations.
  static platform::simd_float4 qCatmullRom(const platform::simd_float4& q00, const platform::simd_float4& q01,
                                           const platform::simd_float4& q02, const platform::simd_float4& q03,
                                           float t);
  // From q0 towards q1 along their great arc, t unclamped, no shortest-path flip; a zero result
  // is the identity.
  static platform::simd_float4 slerp(const platform::simd_float4& q0, const platform::simd_float4& q1, float t);
};
