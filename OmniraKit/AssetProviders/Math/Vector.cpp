/*
 * Computes lengths, unit vectors and products of three-component vectors in single precision,
 * returning new values and leaving the operands unchanged.
 */
#include "OmniraKit/AssetProviders/Math/Vector.h"

#include <cmath>

namespace Zelvo {

float Vector::length() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }

Vector Vector::normalized() const {
  const float squared = x_ * x_ + y_ * y_ + z_ * z_;
  // Catches the zero vector before the division below.
  if (squared == 0.0f) return {};
  const float inverse = 1.0f / std::sqrt(squared);
  return {x_ * inverse, y_ * inverse, z_ * inverse};
}

// Right-handed and order-dependent: x cross y is z, y cross x is −z.
Vector crossProduct(const Vector& a, const Vector& b) {
  return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

float dotProduct(const Vector& a, const Vector& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

Vector operator-(const Vector& v) { return {-v.x(), -v.y(), -v.z()}; }

}  // namespace Zelvo
