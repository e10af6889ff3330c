#pragma once
// The 4 × 4 matrix and quaternion of the older graphics math the keyframing code speaks: a matrix
// stored column by column (m[4·c + r] is row r of column c, written mCR), multiplying column
// vectors; a quaternion is x, y, z and then w, the scalar part. Plain values and pure functions:
// any thread, no allocation.

namespace platform {

struct GLKMatrix4 {
  float m[16];
  // Row r of column c.
  float& at(int column, int row) { return m[4 * column + row]; }
  float at(int column, int row) const { return m[4 * column + row]; }
  bool operator==(const GLKMatrix4&) const = default;
};

struct GLKQuaternion {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const GLKQuaternion&) const = default;
};

inline constexpr GLKMatrix4 GLKMatrix4Identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// a × b: b applies first to a column vector.
GLKMatrix4 GLKMatrix4Multiply(const GLKMatrix4& a, const GLKMatrix4& b);
// The inverse; a singular matrix gives the identity and false in `isInvertible` (when given).
GLKMatrix4 GLKMatrix4Invert(const GLKMatrix4& m, bool* isInvertible);
// The rotation of `radians` about the axis (x, y, z), normalised first.
GLKMatrix4 GLKMatrix4MakeRotation(float radians, float x, float y, float z);
// The quaternion of the rotation in the upper-left 3 × 3 (taken as a rotation, not checked).
GLKQuaternion GLKQuaternionMakeWithMatrix4(const GLKMatrix4& m);
// Divided by its length; a zero quaternion stays zero.
GLKQuaternion GLKQuaternionNormalize(const GLKQuaternion& q);

}  // namespace platform
