/*
 * Checks the rotation helpers numerically: fastSinCos against the double-precision standard
 * library, rotationExp and rotationLog against each other, and unwrapRotation against worked
 * cases. Rotation vectors hold axis times angle in radians, so one orientation has several vectors
 * a whole turn apart, and most cases here pin down which of them comes back.
 */
#include "OmniraKit/Stabilization/Rotation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace {

using stabilization_test::kPi;

TEST(FastSinCos, StaysWithinItsErrorBoundOverAWholeTurn) {
  double worst = 0.0;
  for (int i = 0; i <= 200000; ++i) {
    // Dividing by 200001 keeps the last sample, i = 200000, just short of 2π.
    const float h = static_cast<float>(2.0 * kPi * i / 200001.0);
    const SinCos sc = fastSinCos(h);
    worst = std::max({worst, std::fabs(sc.s - std::sin(double(h))), std::fabs(sc.c - std::cos(double(h)))});
  }
  EXPECT_LE(worst, 5.2e-6);
  const SinCos zero = fastSinCos(0.0f);
  EXPECT_EQ(zero.s, 0.0f);
  EXPECT_EQ(zero.c, 1.0f);
}

TEST(FastSinCos, BeyondAWholeTurnBuildsTheSameRotation) {
  for (float h : {6.5f, 9.0f, 12.0f, 20.0f, 100.0f}) {
    const SinCos sc = fastSinCos(h);
    const double s = std::sin(double(h)), c = std::cos(double(h));
    // Negating both sine and cosine negates the whole quaternion, which is the same rotation. The
    // sign comes from both values together, so a flip of just one of them still fails.
    const double sign = (sc.s * s + sc.c * c) >= 0 ? 1.0 : -1.0;  // one sign for both
    EXPECT_NEAR(sc.s, sign * s, 2e-5) << h;
    EXPECT_NEAR(sc.c, sign * c, 2e-5) << h;
  }
}

TEST(RotationExpAndLog, IdentityAndItsNegationAreTheZeroVector) {
  const qzquat q = rotationExp({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  for (const qzquat& identity : {qzquat{1, 0, 0, 0}, qzquat{-1, 0, 0, 0}}) {
    const qzvec v = rotationLog(identity);
    EXPECT_EQ(dot(v, v), 0.0f);
  }
}

TEST(RotationExpAndLog, ThreeQuarterTurnComesBackTheShortWay) {
  // 270° about z is the same orientation as −90°, hence −π/2.
  const qzvec v = rotationLog(stabilization_test::axisAngle(0, 0, 1, 1.5 * kPi));
  EXPECT_NEAR(v.x, 0.0f, 1e-6);
  EXPECT_NEAR(v.y, 0.0f, 1e-6);
  EXPECT_NEAR(v.z, -kPi / 2, 1e-5);
}

TEST(RotationExpAndLog, LogUndoesExpBelowHalfATurn) {
  stabilization_test::Random random(7);
  for (int i = 0; i < 2000; ++i) {
    // Staying below π matters: past half a turn the log returns the shorter vector, which would
    // not equal v.
    const double angle = 3.1 * random.uniform();
    qzvec axis = {float(random.symmetric()), float(random.symmetric()), float(random.symmetric())};
    const float n = std::sqrt(dot(axis, axis));
    // A very short axis would make angle / n blow up.
    if (n < 0.1f) continue;
    const qzvec v = axis * float(angle / n);
    const qzvec back = rotationLog(rotationExp(v));
    const qzvec d = back - v;
    EXPECT_LT(std::sqrt(dot(d, d)), 2e-5 + 2e-6 * angle) << angle;
  }
}

struct UnwrapCase {
  qzvec c, p, expected;
};

TEST(UnwrapRotation, ReexpressesByWholeTurnsOnlyWhenFarFromTheNeighbour) {
  // In the first case 3.0 and −3.0 are 6 apart, more than π; taking off 2π gives about −3.283,
  // only 0.283 from the neighbour.
  const UnwrapCase cases[] = {
      {{0, 0, 3.0f}, {0, 0, -3.0f}, {0, 0, 3.0f - 6.2831855f}},  // across the seam
      {{0, 0, 1.0f}, {0, 0, 1.2f}, {0, 0, 1.0f}},                // already near
      {{0, 0, 0}, {0, 0, 6.0f}, {0, 0, 6.2831855f}},             // the zero vector takes p's turns
      {{0, 0, 0}, {0, 0, 2.0f}, {0, 0, 0}},                      // p within half a turn of zero
  };
  for (const UnwrapCase& u : cases) {
    const qzvec r = unwrapRotation(u.c, u.p);
    EXPECT_FLOAT_EQ(r.x, u.expected.x);
    EXPECT_FLOAT_EQ(r.y, u.expected.y);
    EXPECT_FLOAT_EQ(r.z, u.expected.z);
    // Whatever the representation, the rotation stays the same.
    EXPECT_LT(stabilization_test::angleBetween(rotationExp(r), rotationExp(u.c)), 1e-5);
  }
}

}  // namespace
