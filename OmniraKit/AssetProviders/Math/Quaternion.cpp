/*
 * Implements quaternion algebra and builds rotation, interpolation and matrix conversion on it.
 * Vectors are rotated by the product of q, the vector and the conjugate. Interpolation rests on
 * slerpInternal, which weights its two inputs through angle and sinc and renormalises the mix;
 * qCatmullRom nests six such calls. The matrix makers all end in QuaternionMakeWithMatrix3, and
 * matrix3x3MakeWithQuaternion goes the other way.
 */
#include "OmniraKit/AssetProviders/Math/Quaternion.h"

#include <cmath>

namespace Quat {

// The half angle is used because rotatedVector multiplies by the quaternion twice. A turn of π/2
// about z gives z = w ≈ 0.7071. The result has unit length only if the axis has.
Quaternion::Quaternion(const Zelvo::Vector& axis, float angle) {
  const float s = std::sin(angle / 2.0f);
  x_ = axis.x() * s;
  y_ = axis.y() * s;
  z_ = axis.z() * s;
  w_ = std::cos(angle / 2.0f);
}

// Dividing by the squared length makes q times its inverse the identity even for a non-unit q: (0,
// 0, 0, 2) has norm 4 and gives (0, 0, 0, 0.5). A zero quaternion has no inverse.
Quaternion Quaternion::inverted() const { return conjugated().scale(1.0f / norm()); }

float Quaternion::magnitude() const { return std::sqrt(norm()); }

Quaternion Quaternion::UnitQuaternion() const { return scale(1.0f / magnitude()); }

Quaternion Quaternion::normalized() const {
  if (norm() == 0.0f) return {};
  return UnitQuaternion();
}

// Uses the plain conjugate, so a non-unit q also scales the vector by norm(); (0, 0, 0, 2) makes
// it four times as long.
Zelvo::Vector Quaternion::rotatedVector(const Zelvo::Vector& v) const {
  return ((*this) * Quaternion(v.x(), v.y(), v.z(), 0.0f) * conjugated()).vector();
}

// The vector part of a unit quaternion has length sin(angle / 2), so dividing by it recovers the
// axis. With no rotation that length is 0, and a fixed axis avoids the division. The angle runs
// from 0 to 2π.
Quaternion Quaternion::toAxeAngle() const {
  const Quaternion unit = UnitQuaternion();
  const float s = unit.vector().length();
  if (s == 0.0f) return {1.0f, 0.0f, 0.0f, 0.0f};
  return {unit.x() / s, unit.y() / s, unit.z() / s, 2.0f * std::acos(unit.w())};
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return {a.w() * b.x() + a.x() * b.w() + a.y() * b.z() - a.z() * b.y(),
          a.w() * b.y() - a.x() * b.z() + a.y() * b.w() + a.z() * b.x(),
          a.w() * b.z() + a.x() * b.y() - a.y() * b.x() + a.z() * b.w(),
          a.w() * b.w() - a.x() * b.x() - a.y() * b.y() - a.z() * b.z()};
}

Quaternion operator*(const Quaternion& q, float f) { return q.scale(f); }
Quaternion operator*(float f, const Quaternion& q) { return q.scale(f); }

Quaternion operator+(const Quaternion& a, const Quaternion& b) {
  return {a.x() + b.x(), a.y() + b.y(), a.z() + b.z(), a.w() + b.w()};
}

Quaternion operator-(const Quaternion& a, const Quaternion& b) {
  return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z(), a.w() - b.w()};
}

Quaternion operator-(const Quaternion& q) { return q.scale(-1.0f); }

float dotProduct(const Quaternion& a, const Quaternion& b) {
  return a.x() * b.x() + a.y() * b.y() + a.z() * b.z() + a.w() * b.w();
}

Quaternion negate(const Quaternion& q) { return -q; }
Quaternion normalize(const Quaternion& q) { return q.normalized(); }
Quaternion inverse(const Quaternion& q) { return q.inverted(); }

// The weights equal sin((1 − t)θ) / sin θ and sin(tθ) / sin θ, written with sinc so that equal
// inputs, where θ is 0, give plain 1 − t and t instead of 0 / 0. At θ = π/2 and t = 0.5 both are
// about 0.7071. Opposite inputs define no single arc.
Quaternion slerpInternal(const Quaternion& a, const Quaternion& b, float t) {
  const float theta = angle(a, b);
  const float r = 1.0f / sinc(theta);
  const Quaternion mix = a * (sinc((1.0f - t) * theta) * r * (1.0f - t)) + b * (sinc(t * theta) * r * t);
  return normalize(mix);
}

// Each level blends neighbours over a wider knot span: p, m and n cover one interval each, u
// covers −1 to 1 and v covers 0 to 2, which is why their parameters are shifted and halved.
// Between q1 and q2, p and n extrapolate. At t = 0, p, m and u are all q1, so the curve passes
// through it.
Quaternion qCatmullRom(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, const Quaternion& q3,
                       float t) {
  const Quaternion p = slerpInternal(q0, q1, 1.0f + t);
  const Quaternion m = slerpInternal(q1, q2, t);
  const Quaternion n = slerpInternal(q2, q3, t - 1.0f);
  const Quaternion u = slerpInternal(p, m, (1.0f + t) / 2.0f);
  const Quaternion v = slerpInternal(m, n, t / 2.0f);
  return slerpInternal(u, v, t);
}

Quaternion QuaternionMakeWithMatrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                                     float m21, float m22) {
  const float trace = m00 + m11 + m22;
  // For a rotation matrix the trace is 4w² − 1, so this branch divides by a w safely away from
  // zero. The identity has trace 3, s = 0.25 and w = 1.
  if (trace > 0.0f) {
    const float s = 0.5f / std::sqrt(trace + 1.0f);
    return {(m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25f / s};
  }
  // With w small, the largest diagonal entry marks the largest vector component, which becomes the
  // divisor. A half turn about x has diagonal (1, −1, −1), giving s = 4 and x = 1.
  if (m00 > m11 && m00 > m22) {
    const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
    return {s / 4.0f, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  }
  if (m11 > m22) {
    const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
    return {(m01 + m10) / s, s / 4.0f, (m12 + m21) / s, (m02 - m20) / s};
  }
  const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
  return {(m02 + m20) / s, (m12 + m21) / s, s / 4.0f, (m10 - m01) / s};
}

Quaternion QuaternionMakeWithMatrix3AppleOrder(float m00, float m10, float m20, float m01, float m11, float m21,
                                               float m02, float m12, float m22) {
  return QuaternionMakeWithMatrix3(m00, m01, m02, m10, m11, m12, m20, m21, m22);
}

// The axes must be orthonormal and right-handed, or the matrix is no rotation.
Quaternion fromAxes(const Zelvo::Vector& a, const Zelvo::Vector& b, const Zelvo::Vector& c) {
  return QuaternionMakeWithMatrix3(a.x(), b.x(), c.x(), a.y(), b.y(), c.y(), a.z(), b.z(), c.z());
}

void matrix3x3MakeWithQuaternion(const Quaternion& q, float (&m)[9]) {
  // The formulas below hold only for unit length; a zero quaternion becomes the identity matrix
  // here.
  const Quaternion n = normalize(q);
  const float x = n.x(), y = n.y(), z = n.z(), w = n.w();
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = 1 - 2 * (x * x + z * z);
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = 1 - 2 * (x * x + y * y);
}

}  // namespace Quat

float lengthSquared(const Quat::Quaternion& q) { return q.norm(); }
float length(const Quat::Quaternion& q) { return std::sqrt(q.norm()); }
// Stays accurate for nearly equal inputs, where an arccosine of their dot product would lose
// digits. The rotation between the two is twice this angle.
float angle(const Quat::Quaternion& a, const Quat::Quaternion& b) {
  return 2.0f * std::atan2(length(a - b), length(a + b));
}
float sinc(float x) { return x == 0.0f ? 1.0f : std::sin(x) / x; }
float recip(float x) { return 1.0f / x; }
float rsqrt(float x) { return 1.0f / std::sqrt(x); }
