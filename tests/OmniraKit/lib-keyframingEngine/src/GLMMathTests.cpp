/*
 * Checks two interpolations over raw four-float quaternions stored x, y, z, w: one returns a unit
 * quaternion, the other keeps the length of its input.
 */
#include "lib-keyframingEngine/src/GLMMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// q2 has length √8, so its components 2 become 2/√8 = 1/√2, the value of h. q3 has length √2 and
// its components 1 give h as well.
TEST(GLMMathTest, SquadStartsAtTheSecondQuaternionNormalised) {
  const float q1[4] = {0, 0, 0, 1}, q2[4] = {0, 2, 0, 2}, q3[4] = {1, 0, 0, 1}, q4[4] = {0, 0, 1, 0};
  float out[4];
  GLMMath::glmSquadWithDestination(out, q1, q2, q3, q4, 0);
  const float h = 1 / std::sqrt(2.0f);
  EXPECT_FLOAT_EQ(out[0], 0);
  EXPECT_FLOAT_EQ(out[1], h);
  EXPECT_FLOAT_EQ(out[2], 0);
  EXPECT_FLOAT_EQ(out[3], h);
  // At time 1 it reaches q3, normalised.
  GLMMath::glmSquadWithDestination(out, q1, q2, q3, q4, 1);
  EXPECT_NEAR(out[0], h, 1e-6f);
  EXPECT_NEAR(out[3], h, 1e-6f);
}

TEST(GLMMathTest, SquadOfZeroQuaternionsIsTheIdentity) {
  // A zero quaternion has no length to divide by, so the result must be (0, 0, 0, 1). Filling out
  // with 5 first shows that all four components really get written.
  const float zero[4] = {0, 0, 0, 0};
  float out[4] = {5, 5, 5, 5};
  GLMMath::glmSquadWithDestination(out, zero, zero, zero, zero, 0.4f);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 1);
}

TEST(GLMMathTest, HermiteVersionIsNotNormalisedAndMeetsItsEnds) {
  const float q1[4] = {0, 0, 0, 2}, q2[4] = {0, 0, 0, 4}, q3[4] = {0, 0, 0, 6}, q4[4] = {0, 0, 0, 8};
  float out[4];
  // Points on a line are reproduced exactly along it.
  for (float t : {0.0f, 0.5f, 1.0f}) {
    // Halfway between q2 and q3 the w component is 4 + 2 · 0.5 = 5; a normalised result would give
    // 1.
    GLMMath::glmSquadTestWithDestination(out, q1, q2, q3, q4, t);
    EXPECT_FLOAT_EQ(out[3], 4 + 2 * t) << t;
  }
}

}  // namespace
