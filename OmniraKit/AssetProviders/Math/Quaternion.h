#pragma once
// The rotation quaternion of the telemetry orientation, the keyframing engine and the
// director-track stabilizer: x, y, z (vector part) then w, identity (0, 0, 0, 1), Hamilton product,
// right-handed rotations; q rotates v as q·(v, 0)·conj(q), so in a·b, b applies first.
// The nine-value matrix functions take and give matrices row by row (m00, m01, m02, m10, …) for
// column vectors; only QuaternionMakeWithMatrix3AppleOrder takes them column by column.
// Plain values and pure functions: any thread, no allocation.
#include "OmniraKit/AssetProviders/Math/Vector.h"

namespace Quat {

class Quaternion {
 public:
  Quaternion() = default;
  Quaternion(float x, float y, float z, float w) : x_(x), y_(y), z_(z), w_(w) {}
  // The axis is taken as given, not normalised.
  Quaternion(const Zelvo::Vector& axis, float angle);

  float x() const { return x_; }
  float y() const { return y_; }
  float z() const { return z_; }
  float w() const { return w_; }
  void setX(float x) { x_ = x; }
  void setY(float y) { y_ = y; }
  void setZ(float z) { z_ = z; }
  void setW(float w) { w_ = w; }
  void setXYZW(float x, float y, float z, float w) {
    x_ = x;
    y_ = y;
    z_ = z;
    w_ = w;
  }

  Zelvo::Vector vector() const { return {x_, y_, z_}; }
  Quaternion conjugated() const { return {-x_, -y_, -z_, w_}; }
  // The conjugate, not divided by the norm: the inverse of a unit quaternion.
  Quaternion inverse() const { return conjugated(); }
  // The conjugate divided by the squared length.
  Quaternion inverted() const;
  // The squared length.
  float norm() const { return x_ * x_ + y_ * y_ + z_ * z_ + w_ * w_; }
  float magnitude() const;
  Quaternion scale(float f) const { return {x_ * f, y_ * f, z_ * f, w_ * f}; }
  // Divided by its length, with no guard for zero.
  Quaternion UnitQuaternion() const;
  // Divided by its length; a zero quaternion gives the identity.
  Quaternion normalized() const;
  Zelvo::Vector rotatedVector(const Zelvo::Vector& v) const;
  // x, y, z the unit axis and w the angle in radians; the identity gives axis (1, 0, 0), angle 0.
  Quaternion toAxeAngle() const;

  bool operator==(const Quaternion&) const = default;

 private:
  float x_ = 0, y_ = 0, z_ = 0, w_ = 1;
};

Quaternion operator*(const Quaternion& a, const Quaternion& b);
Quaternion operator*(const Quaternion& q, float f);
Quaternion operator*(float f, const Quaternion& q);
Quaternion operator+(const Quaternion& a, const Quaternion& b);
Quaternion operator-(const Quaternion& a, const Quaternion& b);
Quaternion operator-(const Quaternion& q);
float dotProduct(const Quaternion& a, const Quaternion& b);
Quaternion negate(const Quaternion& q);
Quaternion normalize(const Quaternion& q);
Quaternion inverse(const Quaternion& q);
// Along the great arc through a and b, t unclamped (so it extrapolates), no shortest-path flip.
Quaternion slerpInternal(const Quaternion& a, const Quaternion& b, float t);
// Catmull-Rom through uniform knots −1, 0, 1, 2: q1 at t = 0, q2 at t = 1.
Quaternion qCatmullRom(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, const Quaternion& q3,
                       float t);
Quaternion QuaternionMakeWithMatrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                                     float m21, float m22);
Quaternion QuaternionMakeWithMatrix3AppleOrder(float m00, float m10, float m20, float m01, float m11, float m21,
                                               float m02, float m12, float m22);
// The quaternion of the matrix whose columns are a, b and c.
Quaternion fromAxes(const Zelvo::Vector& a, const Zelvo::Vector& b, const Zelvo::Vector& c);
// The rotation matrix of q (normalised first), row by row.
void matrix3x3MakeWithQuaternion(const Quaternion& q, float (&matrix)[9]);

}  // namespace Quat

float lengthSquared(const Quat::Quaternion& q);
float length(const Quat::Quaternion& q);
// 2·atan2(|a−b|, |a+b|): the angle between a and b as 4-vectors, for unit quaternions.
float angle(const Quat::Quaternion& a, const Quat::Quaternion& b);
// sin(x)/x, exactly 1 at 0.
float sinc(float x);
float recip(float x);
float rsqrt(float x);
