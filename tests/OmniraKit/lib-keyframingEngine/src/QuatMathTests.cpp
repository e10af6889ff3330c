/*
 * Checks the quaternion spline in QuatMath against known points and against the separate
 * implementation in Quat. Both evaluate the same four control rotations, and the conversions
 * between quaternion types are checked for keeping component order.
 */
#include "lib-keyframingEngine/src/QuatMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"

using platform::simd_float4;

namespace {

// Scales to length 1, so the control rotations can be written as rough numbers. The input must not
// be all zeros, since the length is a divisor.
simd_float4 unit(float x, float y, float z, float w) {
  const float l = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / l, y / l, z / l, w / l};
}

// Compares component by component, so q and its negation count as different even though they
// describe the same rotation.
void expectNear(const simd_float4& a, const simd_float4& b, float tolerance = 2e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

const simd_float4 kPath[] = {unit(0, 0, 0, 1), unit(0.2f, 0.1f, 0, 1), unit(0.1f, 0.5f, -0.2f, 0.9f),
                             unit(-0.3f, 0.4f, 0.3f, 0.7f)};

}  // namespace

// The curve runs from the second control at t = 0 to the third at t = 1, and the outer two only
// shape it. With four equal controls it stays put, also for t outside 0 to 1.
TEST(QuatMathTest, SplinePassesThroughItsInnerControlRotations) {
  expectNear(QuatMath::qCatmullRom(kPath[0], kPath[1], kPath[2], kPath[3], 0), kPath[1]);
  expectNear(QuatMath::qCatmullRom(kPath[0], kPath[1], kPath[2], kPath[3], 1), kPath[2]);
  for (const float t : {0.0f, 0.3f, 0.5f, 1.0f, 1.4f, -0.2f})
    expectNear(QuatMath::qCatmullRom(kPath[2], kPath[2], kPath[2], kPath[2], t), kPath[2]);
  // Slerp between equal quaternions gives the normalised quaternion; a zero mix is the identity.
  expectNear(QuatMath::slerp({0, 0, 2, 0}, {0, 0, 2, 0}, 0.7f), {0, 0, 1, 0});
  expectNear(QuatMath::slerp({0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f), {0, 0, 0, 1});
}

TEST(QuatMathTest, AgreesWithTheEngineSplineAlongTheWay) {
  const auto engine = [](const simd_float4& q) { return Quat::Quaternion(q.x, q.y, q.z, q.w); };
  // The step and both limits are exact in binary, so the loop does reach 1.25 and covers
  // extrapolation on both sides. The tolerance is wider than the default because the two
  // implementations may round differently.
  for (float t = -0.25f; t <= 1.25f; t += 0.125f) {
    const simd_float4 ours = QuatMath::qCatmullRom(kPath[0], kPath[1], kPath[2], kPath[3], t);
    const Quat::Quaternion theirs =
        Quat::qCatmullRom(engine(kPath[0]), engine(kPath[1]), engine(kPath[2]), engine(kPath[3]), t);
    expectNear(ours, {theirs.x(), theirs.y(), theirs.z(), theirs.w()}, 1e-5f);
  }
  // The two quaternion types hold the same four floats.
  const platform::GLKQuaternion q{1, 2, 3, 4};
  EXPECT_EQ(QuatMath::simdQuatToGLKQuat(QuatMath::GLKQuatToSimdQuat(q)), q);
  EXPECT_EQ(QuatMath::GLKQuatToSimdQuat(q), (simd_float4{1, 2, 3, 4}));
}
