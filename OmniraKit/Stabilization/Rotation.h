// Orientation values and the rotation conversions that the smoother, the crop constraint and the
// hyperlapse selector share. Plain values and pure functions: callable from any thread.
//
// Every result here is fixed operation by operation (sine and cosine come from fastSinCos, not the
// maths library), so this code is built without floating-point contraction and never fast-math.
#pragma once

#include <cmath>
#include <cstdint>

#ifdef __FAST_MATH__
#error "the stabilization code must not be built with fast-math: its constants are exact"
#endif

extern "C" {

// A rotation quaternion, scalar first.
typedef struct qzquat {
  float w, x, y, z;
} qzquat;

// A rotation vector (axis times angle in radians) or a ray.
typedef struct qzvec {
  float x, y, z;
} qzvec;

}  // extern "C"

static_assert(sizeof(qzquat) == 4 * sizeof(float), "qzquat is four packed floats");
static_assert(sizeof(qzvec) == 3 * sizeof(float), "qzvec is three packed floats");

inline constexpr qzquat QZ_EYE_QUAT = {1.0f, 0.0f, 0.0f, 0.0f};

inline qzvec operator+(qzvec a, qzvec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qzvec operator-(qzvec a, qzvec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qzvec operator*(qzvec a, float f) { return {a.x * f, a.y * f, a.z * f}; }
inline qzvec operator*(float f, qzvec a) { return {f * a.x, f * a.y, f * a.z}; }
inline qzvec& operator+=(qzvec& a, qzvec b) { return a = a + b; }
inline qzvec& operator-=(qzvec& a, qzvec b) { return a = a - b; }
inline float dot(qzvec a, qzvec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline float dot(qzquat a, qzquat b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// Hamilton product a ⊗ b.
inline qzquat operator*(qzquat a, qzquat b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

inline qzquat conjugate(qzquat q) { return {q.w, -q.x, -q.y, -q.z}; }

// The inverse of a quaternion that need not be of unit length.
inline qzquat inverse(qzquat q) {
  const float n = dot(q, q);
  return {q.w / n, -q.x / n, -q.y / n, -q.z / n};
}

struct SinCos {
  float s;
  float c;
};

namespace rotation_detail {
// trunc(v) as an unsigned count; 0 for NaN and negative values, saturated far beyond any angle.
inline uint64_t truncCount(float v) {
  if (!(v >= 1.0f)) return 0;
  if (v >= 1.8e19f) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}
}  // namespace rotation_detail

// Sine and cosine of a half angle h ≥ 0, within 5.2e-6 for h < 2π. Beyond 2π both may come out
// negated together, which builds the same rotation as a quaternion's half angle.
inline SinCos fastSinCos(float h) {
  const uint64_t quarters = rotation_detail::truncCount(h * 0.63661975f);
  const uint64_t sixteenths = rotation_detail::truncCount(h * 2.546479f);
  const uint32_t V = static_cast<uint32_t>(quarters & 0xFFu);
  const uint32_t E = static_cast<uint32_t>(sixteenths & 0xFFu);
  const float U = static_cast<float>(E % 4u) * -0.3926991f + (static_cast<float>(V) * -1.5707964f + h);
  const float U2 = U * U;
  float s = U * (1.0f + U2 * (U2 * 0.008333334f - 0.16666667f));
  float c = 1.0f + U2 * (U2 * 0.041666668f - 0.5f);
  if (E & 1u) {
    const float ns = s * 0.9238795f + c * 0.38268343f;
    const float nc = c * 0.9238795f - s * 0.38268343f;
    s = ns;
    c = nc;
  }
  if ((E % 4u) >= 2u) {
    const float ns = s * 0.70710677f + c * 0.70710677f;
    const float nc = c * 0.70710677f - s * 0.70710677f;
    s = ns;
    c = nc;
  }
  if (V & 1u) {
    const float ns = c;
    c = -s;
    s = ns;
  }
  if (V >= 2u) {
    s = -s;
    c = -c;
  }
  return {s, c};
}

// The rotation about v's direction by the angle |v|.
inline qzquat rotationExp(qzvec v) {
  const float S = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const SinCos sc = fastSinCos(S * 0.5f);
  const float f = S == 0.0f ? 1.0f : sc.s / S;
  return {sc.c, f * v.x, f * v.y, f * v.z};
}

// The rotation vector of a unit quaternion, angle in (−π, π]; q and −q give the same vector.
inline qzvec rotationLog(qzquat q) {
  const float u = q.w < -1.0f ? -1.0f : (q.w > 1.0f ? 1.0f : q.w);
  const float s = std::sqrt(1.0f - u * u);
  if (s == 0.0f) return {2.0f * q.x, 2.0f * q.y, 2.0f * q.z};
  float theta = 2.0f * std::acos(u);
  if (theta > 3.1415927f) theta = theta - 6.2831855f;
  return {q.x * theta / s, q.y * theta / s, q.z * theta / s};
}

// c re-expressed by whole turns along its own axis so that it lies near p; the rotation that c
// describes does not change.
inline qzvec unwrapRotation(qzvec c, qzvec p) {
  const float pp = dot(p, p);
  const float cc = dot(c, c);
  const float pc = dot(p, c);
  const float D2 = pp + cc - 2.0f * pc;
  if (D2 < 2.467401f) return c;
  if (pc > 0.0f && D2 < 9.869604f) return c;
  if (cc == 0.0f) {
    if (pp > 9.869604f) {
      const float lp = std::sqrt(pp);
      return p * (std::round(lp / 6.2831855f) * 6.2831855f / lp);
    }
    return c;
  }
  const float m = std::sqrt(cc);
  return c * (1.0f + std::round((pc / m - m) / 6.2831855f) * 6.2831855f / m);
}
