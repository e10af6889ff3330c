/*
 * Checks quaternion arithmetic, interpolation and conversion to and from 3x3 matrices. Components
 * stand in x, y, z, w order with the real part last. Expected values mostly come from axisAngle
 * and are compared component by component. Matrix round trips may come back with either sign, so
 * they are compared as rotations instead. Those round trips run as a parameterised suite, one case
 * for each way the conversion can go.
 */
#include "OmniraKit/AssetProviders/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Quat::Quaternion;
constexpr float kPi = 3.14159265358979f;

// Signs count here: q and its negative fail this check although they turn vectors alike. Use it
// where the sign is part of the expected result.
void expectNear(const Quaternion& actual, const Quaternion& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
  EXPECT_NEAR(actual.z(), expected.z(), tolerance);
  EXPECT_NEAR(actual.w(), expected.w(), tolerance);
}

// Up to sign: q and −q are one rotation.
void expectSameRotation(const Quaternion& actual, const Quaternion& expected) {
  // A negative dot product means the two lie on opposite halves of the 4D sphere, so one is
  // flipped before the components are compared.
  const float sign = Quat::dotProduct(actual, expected) < 0 ? -1.0f : 1.0f;
  expectNear(actual * sign, expected);
}

// The axis is normalised first because the constructor keeps the axis length; (1, 2, 3) passed as
// it is would give a quaternion that is not of unit length.
Quaternion axisAngle(float x, float y, float z, float angle) {
  return Quaternion(Zelvo::Vector(x, y, z).normalized(), angle);
}

TEST(QuaternionTest, HamiltonProductAppliesTheRightFactorFirst) {
  const Quaternion aboutX = axisAngle(1, 0, 0, kPi / 2), aboutZ = axisAngle(0, 0, 1, kPi / 2);
  // z then x: +x goes to +y, then +y to +z.
  const Zelvo::Vector v = (aboutX * aboutZ).rotatedVector({1, 0, 0});
  EXPECT_NEAR(v.x(), 0, 1e-6);
  EXPECT_NEAR(v.y(), 0, 1e-6);
  EXPECT_NEAR(v.z(), 1, 1e-6);
  // A positive turn about +z takes +x toward +y.
  const Zelvo::Vector w = aboutZ.rotatedVector({1, 0, 0});
  EXPECT_NEAR(w.y(), 1, 1e-6);
}

TEST(QuaternionTest, ZeroNormalisesToIdentityAndZeroVectorStaysZero) {
  // A zero quaternion has no length to divide by, so the result is the identity and not NaN. The
  // exact comparison holds both forms of the call to that.
  EXPECT_EQ(Quat::normalize(Quaternion(0, 0, 0, 0)), Quaternion());
  EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion(0, 0, 0, 1));
  const Zelvo::Vector zero = Zelvo::Vector().normalized();
  EXPECT_EQ(zero.x(), 0);
  EXPECT_EQ(zero.y(), 0);
  EXPECT_EQ(zero.z(), 0);
}

TEST(QuaternionTest, InverseIsTheConjugateWhileInvertedDividesByTheNorm) {
  // The norm is the sum of squares without a root, 4 + 4 = 8, so inverted() gives -2/8 and 2/8.
  // The member inverse() just negates x, y and z, while the free Quat::inverse agrees with
  // inverted(), not with the member of its own name.
  const Quaternion q(0, 0, 2, 2);
  expectNear(q.inverse(), Quaternion(0, 0, -2, 2));
  expectNear(q.inverted(), Quaternion(0, 0, -0.25f, 0.25f));
  expectNear(Quat::inverse(q), Quaternion(0, 0, -0.25f, 0.25f));
  EXPECT_FLOAT_EQ(q.norm(), 8);
}

TEST(QuaternionTest, AxisAngleConstructorKeepsTheAxisLength) {
  // The half angle is 45 degrees, so x is 2 * sqrt(0.5) = sqrt(2) and w is sqrt(0.5). A caller who
  // needs a unit quaternion must pass a unit axis.
  expectNear(Quaternion(Zelvo::Vector(2, 0, 0), kPi / 2), Quaternion(std::sqrt(2.0f), 0, 0, std::sqrt(0.5f)));
}

TEST(QuaternionTest, ToAxeAngle) {
  // The identity has no axis of its own, so x is returned with angle 0. In the next case the input
  // has length sqrt(8), so w normalises to 0.7071 and the angle is 2 * acos(0.7071) = pi / 2.
  expectNear(Quaternion().toAxeAngle(), Quaternion(1, 0, 0, 0));
  expectNear(Quaternion(0, 0, 2, 2).toAxeAngle(), Quaternion(0, 0, 1, kPi / 2));
}

TEST(QuaternionTest, SlerpEndpointsAndExtrapolation) {
  const Quaternion a = axisAngle(0, 0, 1, 0.2f), b = axisAngle(0, 0, 1, 0.8f);
  expectNear(Quat::slerpInternal(a, b, 0), a);
  expectNear(Quat::slerpInternal(a, b, 1), b);
  expectNear(Quat::slerpInternal(a, b, 0.5f), axisAngle(0, 0, 1, 0.5f));
  // Beyond b on the same arc, still of unit length; and before a.
  const Quaternion beyond = Quat::slerpInternal(a, b, 1.5f);
  // The angle goes on linearly: 0.2 + 1.5 * 0.6 = 1.1, and for t = -0.5 it is 0.2 - 0.3 = -0.1.
  expectNear(beyond, axisAngle(0, 0, 1, 1.1f));
  EXPECT_NEAR(beyond.magnitude(), 1, 1e-6);
  expectNear(Quat::slerpInternal(a, b, -0.5f), axisAngle(0, 0, 1, -0.1f));
  // With equal inputs the angle between them is 0, where the usual sine weights would be 0/0; the
  // result has to be a for values of t inside and outside 0 to 1.
  for (float t : {-1.0f, 0.0f, 0.3f, 2.0f}) expectNear(Quat::slerpInternal(a, a, t), a);
  // Opposite quaternions cancel before normalisation: the identity.
  EXPECT_EQ(Quat::slerpInternal(a, -a, 0.5f), Quaternion());
}

TEST(QuaternionTest, CatmullRomPassesThroughTheInnerPoints) {
  // The four points turn about different axes, so hitting q1 and q2 at the ends does not depend on
  // them sharing an arc.
  const Quaternion q0 = axisAngle(1, 0, 0, 0.1f), q1 = axisAngle(0, 1, 0, 0.4f), q2 = axisAngle(0, 0, 1, 0.7f),
                   q3 = axisAngle(1, 1, 0, 1.0f);
  expectNear(Quat::qCatmullRom(q0, q1, q2, q3, 0), q1);
  expectNear(Quat::qCatmullRom(q0, q1, q2, q3, 1), q2);
  // Along one axis with even steps the spline is the arc itself.
  const Quaternion z0 = axisAngle(0, 0, 1, 0), z1 = axisAngle(0, 0, 1, 0.3f), z2 = axisAngle(0, 0, 1, 0.6f),
                   z3 = axisAngle(0, 0, 1, 0.9f);
  // The curve runs between the inner points 0.3 and 0.6, so its middle is 0.45.
  expectNear(Quat::qCatmullRom(z0, z1, z2, z3, 0.5f), axisAngle(0, 0, 1, 0.45f));
}

// Rotation matrices that land in each branch of the matrix-to-quaternion conversion.
struct BranchCase {
  // Becomes the suffix of the generated test name, so it may hold just letters and digits and must
  // differ between cases.
  const char* name;
  Quaternion rotation;
};

class MatrixBranchTest : public ::testing::TestWithParam<BranchCase> {};

TEST_P(MatrixBranchTest, MatrixRoundTrip) {
  const Quaternion q = GetParam().rotation;
  float m[9];
  Quat::matrix3x3MakeWithQuaternion(q, m);
  // m holds the matrix row by row, so m[0] to m[2] are the first row and m[0], m[3], m[6] the
  // first column.
  expectSameRotation(Quat::QuaternionMakeWithMatrix3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]), q);
  // The same matrix given column by column.
  expectSameRotation(
      Quat::QuaternionMakeWithMatrix3AppleOrder(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]), q);
  // Its columns as axes.
  expectSameRotation(Quat::fromAxes({m[0], m[3], m[6]}, {m[1], m[4], m[7]}, {m[2], m[5], m[8]}), q);
}

// The trace is 1 + 2 * cos(angle). At 0.7 it is about 2.53; at 3.0 it is about -0.98, and then the
// largest diagonal entry belongs to the axis component that dominates, which picks the branch.
INSTANTIATE_TEST_SUITE_P(AllBranches, MatrixBranchTest,
                         ::testing::Values(BranchCase{"positiveTrace", axisAngle(1, 2, 3, 0.7f)},
                                           BranchCase{"largestM00", axisAngle(1, 0.1f, 0.2f, 3.0f)},
                                           BranchCase{"largestM11", axisAngle(0.1f, 1, 0.2f, 3.0f)},
                                           BranchCase{"largestM22", axisAngle(0.1f, 0.2f, 1, 3.0f)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuaternionTest, HalfTurnsAboutXAndY) {
  // In a half turn w is 0 and the trace is -1, so x, y and z cannot be found by dividing by w. The
  // plain comparison also fixes the sign: the axis component comes out positive.
  expectNear(Quat::QuaternionMakeWithMatrix3(1, 0, 0, 0, -1, 0, 0, 0, -1), Quaternion(1, 0, 0, 0));
  expectNear(Quat::QuaternionMakeWithMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1), Quaternion(0, 1, 0, 0));
}

TEST(QuaternionTest, RowOrderAndColumnOrderReadTheSameNineValuesAsTransposedRotations) {
  // A quarter turn about z, row by row: (0, −1, 0), (1, 0, 0), (0, 0, 1).
  float m[9];
  Quat::matrix3x3MakeWithQuaternion(axisAngle(0, 0, 1, kPi / 2), m);
  const float rows[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], rows[i], 1e-6) << i;
  // The same nine values read column by column are the opposite turn.
  expectSameRotation(Quat::QuaternionMakeWithMatrix3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]),
                     axisAngle(0, 0, 1, kPi / 2));
  // Reading rows as columns transposes the matrix, and the transpose of a rotation is its inverse,
  // hence the negative angle. Mixing up the two argument orders therefore gives no error, just a
  // turn the wrong way.
  expectSameRotation(
      Quat::QuaternionMakeWithMatrix3AppleOrder(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]),
      axisAngle(0, 0, 1, -kPi / 2));
}

TEST(QuaternionTest, FreeHelpers) {
  // sin(x) / x is 0/0 at zero, so its limit of 1 has to be returned as a special case.
  EXPECT_EQ(sinc(0), 1);
  EXPECT_FLOAT_EQ(sinc(0.5f), std::sin(0.5f) / 0.5f);
  EXPECT_NEAR(angle(Quaternion(), axisAngle(0, 0, 1, 1.0f)), 1.0f / 2, 1e-6);  // 4-vector angle: half the turn
  EXPECT_FLOAT_EQ(length(Quaternion(0, 0, 3, 4)), 5);
  EXPECT_FLOAT_EQ(rsqrt(4), 0.5f);
}

}  // namespace
