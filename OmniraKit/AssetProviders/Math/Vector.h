#pragma once
// A three-component single-precision vector: the vector part of a quaternion and the axes of the
// per-frame telemetry orientation. A plain value with no state beyond its components.

namespace Zelvo {

class Vector {
 public:
  Vector() = default;
  Vector(float x, float y, float z) : x_(x), y_(y), z_(z) {}

  float x() const { return x_; }
  float y() const { return y_; }
  float z() const { return z_; }
  void setX(float x) { x_ = x; }
  void setY(float y) { y_ = y; }
  void setZ(float z) { z_ = z; }
  void setXYZ(float x, float y, float z) {
    x_ = x;
    y_ = y;
    z_ = z;
  }

  float length() const;
  // The unit vector; a zero vector stays zero.
  Vector normalized() const;

 private:
  float x_ = 0, y_ = 0, z_ = 0;
};

Vector crossProduct(const Vector& a, const Vector& b);
float dotProduct(const Vector& a, const Vector& b);
Vector operator-(const Vector& v);

}  // namespace Zelvo
