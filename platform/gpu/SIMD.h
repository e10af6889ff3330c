/*
 * Provides plain float aggregates and free functions over them, with no shared state. The
 * functions build on one another: length and normalize rest on the dot product, and the 3×3
 * inverse on the cross product and the transpose, while the 4×4 inverse works on a flat array. In
 * a matrix the column index comes first, so columns[c][r] is row r of column c.
 */
#pragma once
// The small vector and matrix value types the GPU code shares with the CPU (two, three and four
// float lanes; 3×3 and 4×4 matrices stored column by column, multiplying column vectors), with
// the handful of lane-wise operations and the inverse the callers need. Plain values; any thread.
#include <cmath>

namespace platform {

struct simd_float2 {
  float x = 0, y = 0;
};

// Twelve bytes with no padding lane, unlike Apple's simd_float3, which takes 16, so the byte
// layouts of the two differ.
struct simd_float3 {
  float x = 0, y = 0, z = 0;
  // No range check: every index other than 0 and 1 means z. The returned reference lets
  // simd_transpose write a lane by number.
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  bool operator==(const simd_float3&) const = default;
};

struct simd_float4 {
  float x = 0, y = 0, z = 0, w = 0;
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  // Lanes compare exactly as floats: −0 equals 0, and a NaN lane makes a vector unequal even to
  // itself.
  bool operator==(const simd_float4&) const = default;
};

struct simd_float3x3 {
  simd_float3 columns[3];
  bool operator==(const simd_float3x3& other) const {
    return columns[0] == other.columns[0] && columns[1] == other.columns[1] && columns[2] == other.columns[2];
  }
};

// A default matrix is all zeros, not the identity. Since vectors are columns, a translation sits
// in columns[3].
struct simd_float4x4 {
  simd_float4 columns[4];
  bool operator==(const simd_float4x4& other) const {
    for (int c = 0; c < 4; ++c)
      if (!(columns[c] == other.columns[c])) return false;
    return true;
  }
};

inline constexpr simd_float4x4 matrix_identity_float4x4 = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

inline simd_float3 operator+(simd_float3 a, simd_float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline simd_float3 operator-(simd_float3 a, simd_float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline simd_float3 operator*(simd_float3 a, float f) { return {a.x * f, a.y * f, a.z * f}; }
inline simd_float3 operator*(float f, simd_float3 a) { return a * f; }
inline simd_float4 operator+(simd_float4 a, simd_float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline simd_float4 operator-(simd_float4 a, simd_float4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline simd_float4 operator*(simd_float4 a, float f) { return {a.x * f, a.y * f, a.z * f, a.w * f}; }
inline simd_float4 operator*(float f, simd_float4 a) { return a * f; }

inline float simd_dot(simd_float3 a, simd_float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float simd_dot(simd_float4 a, simd_float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float simd_length(simd_float3 a) { return std::sqrt(simd_dot(a, a)); }
inline float simd_length(simd_float4 a) { return std::sqrt(simd_dot(a, a)); }
// (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). A zero vector gives NaN in every lane, from 0
// times infinity, so callers have to rule it out.
inline simd_float3 simd_normalize(simd_float3 a) { return a * (1.0f / simd_length(a)); }
inline simd_float4 simd_normalize(simd_float4 a) { return a * (1.0f / simd_length(a)); }
// The order matters to simd_inverse, as swapping a and b negates the result: (1, 0, 0) and (0, 1,
// 0) give (0, 0, 1).
inline simd_float3 simd_cross(simd_float3 a, simd_float3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline simd_float3x3 simd_transpose(const simd_float3x3& m) {
  simd_float3x3 t;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) t.columns[c][r] = m.columns[r][c];
  return t;
}

inline simd_float4x4 simd_transpose(const simd_float4x4& m) {
  simd_float4x4 t;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t.columns[c][r] = m.columns[r][c];
  return t;
}

// The inverse by cofactors; a singular matrix gives infinities or NaNs, as a division by its
// zero determinant would.
inline simd_float3x3 simd_inverse(const simd_float3x3& m) {
  // b × c is at right angles to b and c, and its dot product with a is the determinant; divided by
  // that, it gives 1 against a and 0 against the others. For a diagonal of 2, 4, 5, r0 is (20, 0,
  // 0), the determinant 40 and the first row (0.5, 0, 0).
  const simd_float3 a = m.columns[0], b = m.columns[1], c = m.columns[2];
  const simd_float3 r0 = simd_cross(b, c), r1 = simd_cross(c, a), r2 = simd_cross(a, b);
  const float inv = 1.0f / simd_dot(a, r0);
  // The rows of the inverse are the cross products; stored by column, that is their transpose.
  return simd_transpose(simd_float3x3{{r0 * inv, r1 * inv, r2 * inv}});
}

inline simd_float4x4 simd_inverse(const simd_float4x4& m) {
  // Flattened column by column. The copy in and the copy out have to use the same order; mixing
  // them would return the inverse transposed.
  float a[16], inv[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) a[c * 4 + r] = m.columns[c][r];
  // inv first collects the signed 3×3 cofactors in transposed places. These four leave out a[0] to
  // a[3], column 0 of m, and are the ones the determinant needs. For the identity with a[12] = 3,
  // inv[12] is −3: a move by 3 is undone by one of −3.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  // These four leave out column 1, a[4] to a[7]; the two groups after them leave out columns 2 and
  // 3.
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Holds the reciprocal of the determinant, which is expanded along column 0. For a diagonal of
  // 2, 1, 1, 1 it is 0.5, so inv[0] = 1 becomes 0.5 and inv[5] = 2 becomes 1. A determinant of 0
  // makes it infinite, and the lanes infinities or NaNs.
  const float det = 1.0f / (a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12]);
  simd_float4x4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out.columns[c][r] = inv[c * 4 + r] * det;
  return out;
}

}  // namespace platform
