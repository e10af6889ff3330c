/*
 * Blends unit quaternions along their great arc and builds the spline from six such blends in
 * three levels, each result renormalised before it feeds the next.
 */
#include "lib-keyframingEngine/src/QuatMath.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using platform::simd_float4;

namespace {

// 1/x: the hardware estimate and one Newton–Raphson step.
float recipEstimate(float x) {
#if defined(__SSE__)
  const float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
  return e * (2.0f - x * e);
#else
  return 1.0f / x;
#endif
}

// 1/√x: the hardware estimate and one Newton–Raphson step.
float rsqrtEstimate(float x) {
#if defined(__SSE__)
  const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  return e * (1.5f - 0.5f * x * e * e);
#else
  return 1.0f / std::sqrt(x);
#endif
}

float sinc(float x) { return x == 0.0f ? 1.0f : std::sin(x) / x; }

}  // namespace

simd_float4 QuatMath::slerp(const simd_float4& q0, const simd_float4& q1, float t) {
  // The lengths of difference and sum give the angle accurately even for nearly equal inputs,
  // where an arccosine of the dot product loses precision.
  const float theta = 2.0f * std::atan2(platform::simd_length(q0 - q1), platform::simd_length(q0 + q1));
  const float r = recipEstimate(sinc(theta));
  const simd_float4 m = q0 * ((1.0f - t) * sinc((1.0f - t) * theta) * r) + q1 * (t * sinc(t * theta) * r);
  const float squared = platform::simd_dot(m, m);
  // Scaling a zero sum by the reciprocal root of 0 would give NaN.
  if (squared == 0.0f) return {0, 0, 0, 1};
  return m * rsqrtEstimate(squared);
}

simd_float4 QuatMath::qCatmullRom(const simd_float4& q00, const simd_float4& q01, const simd_float4& q02,
                                  const simd_float4& q03, float t) {
  // At t = 0.25 the outer blends run at 1.25 and -0.75, beyond their own arcs, so slerp must not
  // clamp t.
  const simd_float4 a = slerp(q00, q01, t + 1.0f);
  const simd_float4 b = slerp(q01, q02, t);
  const simd_float4 c = slerp(q02, q03, t - 1.0f);
  const simd_float4 ab = slerp(a, b, (t + 1.0f) * 0.5f);
  const simd_float4 bc = slerp(b, c, 0.5f * t);
  return slerp(ab, bc, t);
}
