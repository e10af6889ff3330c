/*
 * Builds column-major matrices and quaternions from angles, axes, scales and camera parameters.
 * The 4×4 rotation and scale makers compute a 3×3 matrix first and pass it through widen, so both
 * sizes share one formula. Quaternions travel as plain four-lane vectors, so nothing in the type
 * tells whether one is unit length; several functions here rely on the caller for that.
 */
#include "OmniraKit/AssetProviders/Math/SIMDMath.h"

#include <algorithm>
#include <cmath>

using platform::simd_cross;
using platform::simd_dot;
using platform::simd_inverse;
using platform::simd_length;
using platform::simd_normalize;
using platform::simd_transpose;

namespace {
constexpr double kPi = 3.141592653589793;

simd_float4 widen(simd_float3 v, float w) { return {v.x, v.y, v.z, w}; }
}  // namespace

// The arithmetic runs in double because kPi is double, and is rounded to float once at the end.
float degrees_from_radians(float radians) { return static_cast<float>(radians / kPi * 180.0); }
float radians_from_degrees(float degrees) { return static_cast<float>(degrees / 180.0 * kPi); }

// t is not clamped, so values outside 0 to 1 extrapolate.
simd_float3 vector_lerp(simd_float3 a, simd_float3 b, float t) { return a * (1.0f - t) + b * t; }
simd_float4 vector_lerp(simd_float4 a, simd_float4 b, float t) { return a * (1.0f - t) + b * t; }

simd_float3x3 matrix_make(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12,
                          float m22) {
  return simd_float3x3{{{m00, m10, m20}, {m01, m11, m21}, {m02, m12, m22}}};
}

simd_float4x4 matrix_make(float m00, float m10, float m20, float m30, float m01, float m11, float m21, float m31,
                          float m02, float m12, float m22, float m32, float m03, float m13, float m23, float m33) {
  return simd_float4x4{{{m00, m10, m20, m30}, {m01, m11, m21, m31}, {m02, m12, m22, m32}, {m03, m13, m23, m33}}};
}

simd_float3x3 matrix_make(simd_float3 col0, simd_float3 col1, simd_float3 col2) {
  return simd_float3x3{{col0, col1, col2}};
}

simd_float4x4 matrix_make(simd_float4 col0, simd_float4 col1, simd_float4 col2, simd_float4 col3) {
  return simd_float4x4{{col0, col1, col2, col3}};
}

// Each column is the image of one coordinate axis. The half turn about x, (1, 0, 0, 0), gives
// columns (1, 0, 0), (0, −1, 0) and (0, 0, −1). A q of other than unit length gives a matrix that
// is no pure rotation.
simd_float3x3 matrix3x3_from_quaternion(simd_float4 q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return matrix_make(simd_float3{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                     simd_float3{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                     simd_float3{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)});
}

// Zeros in the fourth lanes and a last column of (0, 0, 0, 1) add no translation and leave w
// unchanged.
static simd_float4x4 widen(const simd_float3x3& m) {
  return matrix_make(widen(m.columns[0], 0), widen(m.columns[1], 0), widen(m.columns[2], 0),
                     simd_float4{0, 0, 0, 1});
}

simd_float4x4 matrix4x4_from_quaternion(simd_float4 q) { return widen(matrix3x3_from_quaternion(q)); }

// Axis-angle formula: cosine on the diagonal, the axis's outer product times 1 − cos, and the sine
// terms for the turn itself. It holds only for a unit axis, hence the normalisation; a zero axis
// has no direction to use. A turn of π/2 about z sends x to y, as column 0 becomes (0, 1, 0).
simd_float3x3 matrix3x3_rotation(float radians, simd_float3 axis) {
  const simd_float3 a = simd_normalize(axis);
  const float c = std::cos(radians), s = std::sin(radians), ci = 1 - c;
  const float x = a.x, y = a.y, z = a.z;
  return matrix_make(simd_float3{c + x * x * ci, y * x * ci + z * s, z * x * ci - y * s},
                     simd_float3{x * y * ci - z * s, c + y * y * ci, z * y * ci + x * s},
                     simd_float3{x * z * ci + y * s, y * z * ci - x * s, c + z * z * ci});
}

simd_float3x3 matrix3x3_rotation(float radians, float x, float y, float z) {
  return matrix3x3_rotation(radians, simd_float3{x, y, z});
}

simd_float4x4 matrix4x4_rotation(float radians, simd_float3 axis) { return widen(matrix3x3_rotation(radians, axis)); }

simd_float4x4 matrix4x4_rotation(float radians, float x, float y, float z) {
  return matrix4x4_rotation(radians, simd_float3{x, y, z});
}

simd_float3x3 matrix3x3_scale(float sx, float sy, float sz) {
  return matrix_make(simd_float3{sx, 0, 0}, simd_float3{0, sy, 0}, simd_float3{0, 0, sz});
}

simd_float3x3 matrix3x3_scale(simd_float3 s) { return matrix3x3_scale(s.x, s.y, s.z); }
simd_float4x4 matrix4x4_scale(float sx, float sy, float sz) { return widen(matrix3x3_scale(sx, sy, sz)); }
simd_float4x4 matrix4x4_scale(simd_float3 s) { return matrix4x4_scale(s.x, s.y, s.z); }

// The offset sits in the last column, so it moves points with w = 1 and leaves directions with w =
// 0 alone.
simd_float4x4 matrix4x4_translation(float tx, float ty, float tz) {
  return matrix_make(simd_float4{1, 0, 0, 0}, simd_float4{0, 1, 0, 0}, simd_float4{0, 0, 1, 0},
                     simd_float4{tx, ty, tz, 1});
}

simd_float4x4 matrix_look_at(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                             float upX, float upY, float upZ) {
  const simd_float3 eye{eyeX, eyeY, eyeZ}, center{centerX, centerY, centerZ}, up{upX, upY, upZ};
  // z points from the target back to the eye, so the camera looks along −z. Eye and target must
  // differ, and up must not be parallel to the line between them, or an axis has zero length.
  const simd_float3 z = simd_normalize(eye - center);
  const simd_float3 x = simd_normalize(simd_cross(up, z));
  // Needs no normalising, since z and x are already perpendicular unit vectors.
  const simd_float3 y = simd_cross(z, x);
  // The camera axes are laid out as rows, which inverts their rotation, and the last column moves
  // the eye to the origin. With the eye at (0, 0, 5) looking at the origin, y up, that column is
  // (0, 0, −5, 1), so the target lands at z = −5.
  return matrix_make(simd_float4{x.x, y.x, z.x, 0}, simd_float4{x.y, y.y, z.y, 0}, simd_float4{x.z, y.z, z.z, 0},
                     simd_float4{-simd_dot(x, eye), -simd_dot(y, eye), -simd_dot(z, eye), 1});
}

// Maps left to right and bottom to top onto −1 to 1. Depth grows with positive z: with nearZ 1 and
// farZ 11, z = 1 gives 0.1 − 0.1 = 0 and z = 11 gives 1.1 − 0.1 = 1. Each pair of bounds must
// differ.
simd_float4x4 matrix_ortho(float left, float right, float bottom, float top, float nearZ, float farZ) {
  return matrix_make(simd_float4{2 / (right - left), 0, 0, 0}, simd_float4{0, 2 / (top - bottom), 0, 0},
                     simd_float4{0, 0, 1 / (farZ - nearZ), 0},
                     simd_float4{(left + right) / (left - right), (top + bottom) / (bottom - top),
                                 nearZ / (nearZ - farZ), 1});
}

// The −1 in the third column makes the clip w equal to −z, so visible points have negative z. With
// nearZ 1 and farZ 3, zs is −1.5; z = −3 gives depth 3 over w 3, which is 1, and z = −1 gives 0.
simd_float4x4 matrix_perspective_right_hand(float fovyRadians, float aspect, float nearZ, float farZ) {
  const float ys = 1 / std::tan(fovyRadians * 0.5f);
  const float xs = ys / aspect;
  const float zs = farZ / (nearZ - farZ);
  return matrix_make(simd_float4{xs, 0, 0, 0}, simd_float4{0, ys, 0, 0}, simd_float4{0, 0, zs, -1},
                     simd_float4{0, 0, nearZ * zs, 0});
}

// Here the clip w is +z, so visible points have positive z. Depth still covers 0 to 1: with nearZ
// 1 and farZ 3, z = 3 gives (4.5 − 1.5) / 3 = 1.
simd_float4x4 matrix_perspective_left_hand(float fovyRadians, float aspect, float nearZ, float farZ) {
  const float ys = 1 / std::tan(fovyRadians * 0.5f);
  const float xs = ys / aspect;
  const float zs = farZ / (farZ - nearZ);
  return matrix_make(simd_float4{xs, 0, 0, 0}, simd_float4{0, ys, 0, 0}, simd_float4{0, 0, zs, 1},
                     simd_float4{0, 0, -nearZ * zs, 0});
}

simd_float3x3 matrix3x3_upper_left(const simd_float4x4& m) {
  const auto narrow = [](simd_float4 c) { return simd_float3{c.x, c.y, c.z}; };
  return matrix_make(narrow(m.columns[0]), narrow(m.columns[1]), narrow(m.columns[2]));
}

// The transform for surface normals, which keeps them perpendicular under uneven scaling: a scale
// of (2, 1, 1) becomes (0.5, 1, 1). The matrix must be invertible.
simd_float3x3 matrix_inverse_transpose(const simd_float3x3& m) { return simd_transpose(simd_inverse(m)); }
simd_float4x4 matrix_inverse_transpose(const simd_float4x4& m) { return simd_transpose(simd_inverse(m)); }

simd_float4 quaternion(float x, float y, float z, float w) { return {x, y, z, w}; }
simd_float4 quaternion(simd_float3 v, float w) { return widen(v, w); }

// Half the angle goes in because a rotation applies the quaternion twice; the result is unit
// length only for a unit axis.
simd_float4 quaternion_from_axis_angle(simd_float3 axis, float radians) {
  return widen(axis * std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

float quaternion_length(simd_float4 q) { return simd_length(q); }
float quaternion_length_squared(simd_float4 q) { return simd_dot(q, q); }
simd_float4 quaternion_normalize(simd_float4 q) { return q * (1.0f / quaternion_length(q)); }
// Expects a unit quaternion, whose w is the cosine of half the angle; the result runs from 0 to
// 2π.
float quaternion_angle(simd_float4 q) { return 2 * std::acos(q.w); }

simd_float3 quaternion_axis(simd_float4 q) {
  // A w above 1 would make the square root below take a negative number.
  if (q.w > 1) q = quaternion_normalize(q);
  const float s = std::sqrt(1 - q.w * q.w);
  // s is the sine of half the angle. Near zero the vector part gives no dependable direction, so
  // the x axis stands in.
  if (s < 1e-5f) return {1, 0, 0};
  return simd_float3{q.x, q.y, q.z} * (1.0f / s);
}

simd_float4 quaternion_conjugate(simd_float4 q) { return {-q.x, -q.y, -q.z, q.w}; }

// Dividing by the squared length also inverts non-unit quaternions, but not a zero one.
simd_float4 quaternion_inverse(simd_float4 q) {
  return quaternion_conjugate(q) * (1.0f / quaternion_length_squared(q));
}

simd_float4 quaternion_multiply(simd_float4 a, simd_float4 b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

simd_float4 quaternion_slerp(simd_float4 q0, simd_float4 q1, float t) {
  float d = simd_dot(q0, q1);
  // Nearly equal inputs would leave almost nothing to normalise in v below, so they are mixed
  // linearly and brought back to unit length.
  if (1.0 - static_cast<double>(d) < 1e-5) return quaternion_normalize(q0 * (1 - t) + q1 * t);
  // Rounding can push d slightly outside the range acos accepts.
  d = std::clamp(d, -1.0f, 1.0f);
  const float theta = std::acos(d) * t;
  // Removing q1's share along q0 leaves the perpendicular direction of travel, so cosine and sine
  // of the partial angle trace the arc. For perpendicular inputs and t = 0.5, theta is π/4 and
  // both weights are about 0.7071. The inputs must be unit length and not opposite.
  const simd_float4 v = quaternion_normalize(q1 - q0 * d);
  return q0 * std::cos(theta) + v * std::sin(theta);
}
