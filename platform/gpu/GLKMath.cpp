/*
 * Matrix product, inverse and axis rotation, and the conversion of a rotation matrix to a
 * quaternion. The functions share no state and build their results in locals, so a result may be
 * assigned back to an argument. Degenerate input (a singular matrix, a zero axis, a zero
 * quaternion) gets a defined answer instead of a division by zero.
 */
#include "platform/gpu/GLKMath.h"

#include <cmath>

namespace platform {

GLKMatrix4 GLKMatrix4Multiply(const GLKMatrix4& a, const GLKMatrix4& b) {
  GLKMatrix4 product{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // Row r of a times column c of b; at() takes the column first, so k is the column in a and
      // the row in b.
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(k, r) * b.at(c, k);
      product.at(c, r) = sum;
    }
  return product;
}

GLKMatrix4 GLKMatrix4Invert(const GLKMatrix4& matrix, bool* isInvertible) {
  // Cofactors in double precision, so that the near-orthonormal rotations of the callers come
  // back with float accuracy.
  double m[16], inv[16];
  for (int i = 0; i < 16; ++i) m[i] = matrix.m[i];
  // inv becomes the adjugate in the same column-by-column layout: the signed 3 × 3 minors, already
  // transposed, so dividing by the determinant is all that remains.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first column: m[0] to m[3] against the first row of the adjugate, which sits
  // at 0, 4, 8 and 12.
  const double determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact zero counts as singular, so a nearly singular matrix still gives an inverse,
  // with large entries. The finite test catches NaN, which would pass the comparison with zero.
  const bool invertible = determinant != 0 && std::isfinite(determinant);
  if (isInvertible) *isInvertible = invertible;
  if (!invertible) return GLKMatrix4Identity;
  GLKMatrix4 result{};
  for (int i = 0; i < 16; ++i) result.m[i] = static_cast<float>(inv[i] / determinant);
  return result;
}

GLKMatrix4 GLKMatrix4MakeRotation(float radians, float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero axis has no direction, and dividing by its length would fill the matrix with NaN.
  if (length == 0) return GLKMatrix4Identity;
  x /= length;
  y /= length;
  z /= length;
  const float c = std::cos(radians), s = std::sin(radians), k = 1 - c;
  // Each line of four is a column. A quarter turn about z has c = 0, s = 1 and k = 1, so the first
  // column is (0, 1, 0, 0): x turns towards y.
  return GLKMatrix4{{x * x * k + c, y * x * k + z * s, z * x * k - y * s, 0,  //
                     x * y * k - z * s, y * y * k + c, z * y * k + x * s, 0,  //
                     x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0,  //
                     0, 0, 0, 1}};
}

GLKQuaternion GLKQuaternionMakeWithMatrix4(const GLKMatrix4& m) {
  // R(r, c) is row r of column c.
  const auto R = [&](int r, int c) { return m.at(c, r); };
  // For a rotation the trace is 4w² - 1, so a positive trace means w is large enough to divide by.
  const float trace = R(0, 0) + R(1, 1) + R(2, 2);
  GLKQuaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    // Here s is 4w. For the quarter turn about z the trace is 1, s is 2.83, z is 2 / 2.83 = 0.71
    // and w is also 0.71.
    q = {(R(2, 1) - R(1, 2)) / s, (R(0, 2) - R(2, 0)) / s, (R(1, 0) - R(0, 1)) / s, 0.25f * s};
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    // With w small or zero, the largest diagonal entry picks the largest of x, y and z as divisor,
    // and s is four times it. A half turn about x has diagonal 1, -1, -1, so s = 4, x = 1 and the
    // rest are 0.
    const float s = std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2)) * 2;
    q = {0.25f * s, (R(0, 1) + R(1, 0)) / s, (R(0, 2) + R(2, 0)) / s, (R(2, 1) - R(1, 2)) / s};
  } else if (R(1, 1) > R(2, 2)) {
    const float s = std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2)) * 2;
    q = {(R(0, 1) + R(1, 0)) / s, 0.25f * s, (R(1, 2) + R(2, 1)) / s, (R(0, 2) - R(2, 0)) / s};
  } else {
    const float s = std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1)) * 2;
    q = {(R(0, 2) + R(2, 0)) / s, (R(1, 2) + R(2, 1)) / s, 0.25f * s, (R(1, 0) - R(0, 1)) / s};
  }
  return q;
}

GLKQuaternion GLKQuaternionNormalize(const GLKQuaternion& q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (length == 0) return q;
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace platform
