/*
 * Checks the simd matrix and quaternion helpers: rotations, view and projection matrices, inverse
 * transposes and slerp. Matrices are stored by column, so columns[c][r] is row r of column c, and
 * the tests compare one column at a time. Some rotations are built in two ways and compared with
 * each other, once through the row-by-row conversion of Quat.
 */
#include "OmniraKit/AssetProviders/Math/SIMDMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// This overload serves 3x3 columns and the next one 4x4 columns and quaternions; the types of the
// arguments choose between them, even when the second is a braced list.
void expectNear(simd_float3 a, simd_float3 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectNear(simd_float4 a, simd_float4 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST(SIMDMathTest, QuaternionMatrixIsColumnMajorWhereQuatsIsRowByRow) {
  const simd_float4 q = quaternion_from_axis_angle({0, 0, 1}, kPi / 2);
  const simd_float3x3 m = matrix3x3_from_quaternion(q);
  expectNear(m.columns[0], {0, 1, 0});
  expectNear(m.columns[1], {-1, 0, 0});
  expectNear(m.columns[2], {0, 0, 1});
  // The same rotation through the row-by-row conversion: its rows are these columns' transposes.
  float rows[9];
  Quat::matrix3x3MakeWithQuaternion(Quat::Quaternion(q.x, q.y, q.z, q.w), rows);
  // The -1 of this quarter turn shows the difference in layout: it is rows[1] on one side and
  // columns[1].x on the other. Copying the nine values straight across would transpose the
  // rotation.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rows[r * 3 + c], m.columns[c][r], 1e-6);
  const simd_float4x4 m4 = matrix4x4_from_quaternion(q);
  expectNear(m4.columns[3], {0, 0, 0, 1});
  EXPECT_EQ(m4.columns[0].w, 0);
}

TEST(SIMDMathTest, RotationMatchesTheQuaternionMatrix) {
  // The axis (1, 2, 2) has length 3, which is why the quaternion below is given thirds.
  const simd_float3x3 byAxis = matrix3x3_rotation(0.8f, 1, 2, 2);  // axis normalised inside
  const simd_float3x3 byQuat = matrix3x3_from_quaternion(quaternion_from_axis_angle({1 / 3.f, 2 / 3.f, 2 / 3.f}, 0.8f));
  for (int c = 0; c < 3; ++c) expectNear(byAxis.columns[c], byQuat.columns[c]);
}

TEST(SIMDMathTest, LookAtFromZFive) {
  // The eye is on +z looking at the origin with y up, so no rotation is needed and the view just
  // moves the world by -5. The target ends up at z = -5, so the view looks along -z.
  const simd_float4x4 view = matrix_look_at(0, 0, 5, 0, 0, 0, 0, 1, 0);
  expectNear(view.columns[0], {1, 0, 0, 0});
  expectNear(view.columns[1], {0, 1, 0, 0});
  expectNear(view.columns[2], {0, 0, 1, 0});
  expectNear(view.columns[3], {0, 0, -5, 1});
}

TEST(SIMDMathTest, ProjectionsMapTheirDepthRanges) {
  const simd_float4x4 ortho = matrix_ortho(-2, 2, -1, 1, 1, 3);
  // The width is 4, so x scales by 2/4 = 0.5. The depth offset is near / (near - far) = 1 / (1 -
  // 3) = -0.5, as for a depth range of 0 to 1.
  expectNear(ortho.columns[0], {0.5f, 0, 0, 0});
  expectNear(ortho.columns[3], {0, 0, -0.5f, 1});
  const simd_float4x4 right = matrix_perspective_right_hand(kPi / 2, 2, 1, 3);
  EXPECT_NEAR(right.columns[1].y, 1, 1e-6);
  EXPECT_NEAR(right.columns[0].x, 0.5f, 1e-6);
  // The scale is far / (near - far) = 3 / -2 = -1.5, and the offset is near times that. At z = -1
  // depth is (1.5 - 1.5) / 1 = 0, and at z = -3 it is (4.5 - 1.5) / 3 = 1.
  expectNear(right.columns[2], {0, 0, -1.5f, -1});
  expectNear(right.columns[3], {0, 0, -1.5f, 0});
  const simd_float4x4 left = matrix_perspective_left_hand(kPi / 2, 2, 1, 3);
  // The left-handed form looks along +z, so both entries of this column change sign while the
  // offset stays: z = 1 gives 0 and z = 3 gives 3 / 3 = 1.
  expectNear(left.columns[2], {0, 0, 1.5f, 1});
  expectNear(left.columns[3], {0, 0, -1.5f, 0});
}

TEST(SIMDMathTest, InverseTransposeOfScaleAndTranslation) {
  // A diagonal matrix is its own transpose, so what is left is the reciprocals: 1/4 for y.
  const simd_float3x3 s = matrix_inverse_transpose(matrix3x3_scale(2, 4, 8));
  expectNear(s.columns[1], {0, 0.25f, 0});
  const simd_float4x4 t = matrix_inverse_transpose(matrix4x4_translation(1, 2, 3));
  // The inverse translation moves into the last row.
  expectNear(t.columns[0], {1, 0, 0, -1});
  expectNear(t.columns[2], {0, 0, 1, -3});
  expectNear(matrix3x3_upper_left(matrix4x4_scale(2, 3, 4)).columns[2], {0, 0, 4});
}

TEST(SIMDMathTest, QuaternionAxisAngleAndProducts) {
  // The vector part is too short to give a dependable direction, so the x axis is returned
  // although the input leans towards z.
  expectNear(quaternion_axis(quaternion(0, 0, 0.00002f, 1)), {1, 0, 0});
  const simd_float4 q = quaternion_from_axis_angle({0, 1, 0}, 1.2f);
  expectNear(quaternion_axis(q), {0, 1, 0});
  EXPECT_NEAR(quaternion_angle(q), 1.2f, 1e-5);
  expectNear(quaternion_multiply(q, quaternion_inverse(q)), {0, 0, 0, 1});
  expectNear(quaternion_conjugate(q), {-q.x, -q.y, -q.z, q.w});
}

TEST(SIMDMathTest, SlerpEndpointsAndNearlyEqualInputs) {
  const simd_float4 a = quaternion_from_axis_angle({0, 0, 1}, 0.2f), b = quaternion_from_axis_angle({0, 0, 1}, 1.0f);
  expectNear(quaternion_slerp(a, b, 0), a);
  expectNear(quaternion_slerp(a, b, 1), b);
  // Halfway from 0.2 to 1.0 is 0.6. The equal inputs on the next line have an angle of 0, where
  // dividing by its sine would give NaN.
  expectNear(quaternion_slerp(a, b, 0.5f), quaternion_from_axis_angle({0, 0, 1}, 0.6f));
  expectNear(quaternion_slerp(a, a, 0.5f), a);
}

TEST(SIMDMathTest, AngleUnitsAndLerp) {
  EXPECT_FLOAT_EQ(degrees_from_radians(kPi), 180.0f);
  EXPECT_FLOAT_EQ(radians_from_degrees(90), static_cast<float>(3.141592653589793 / 2));
  expectNear(vector_lerp(simd_float3{0, 0, 0}, simd_float3{2, 4, 6}, 0.25f), {0.5f, 1, 1.5f});
}

}  // namespace
