/*
 * Checks 2D point helpers against values worked out by hand, from line intersection to fuzzy
 * equality. Results expected to be free of rounding are compared exactly, and angles and rotations
 * get a small tolerance.
 */
#include "OmniraKit/AssetProviders/Math/PointMath.h"

#include <gtest/gtest.h>

namespace {

using platform::Point;

TEST(PointMathTest, LineIntersection) {
  float s = 7, t = 9;
  // The first line has equal end points and so no direction; the call fails and must leave the
  // seeds 7 and 9 in place.
  EXPECT_FALSE(ccpLineIntersect({1, 1}, {1, 1}, {0, 0}, {1, 0}, &s, &t));
  EXPECT_EQ(s, 7);  // untouched
  EXPECT_EQ(t, 9);
  EXPECT_FALSE(ccpLineIntersect({0, 0}, {1, 0}, {0, 1}, {1, 1}, &s, &t));  // parallel, distinct
  EXPECT_TRUE(ccpLineIntersect({0, 0}, {1, 0}, {2, 0}, {3, 0}, &s, &t));   // collinear
  ASSERT_TRUE(ccpLineIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, &s, &t));
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_EQ(ccpIntersectPoint({0, 0}, {2, 2}, {0, 2}, {2, 0}), (Point{1, 1}));
  // The infinite lines meet at (3, 3), which is s = 3 on the first segment and so outside 0 to 1.
  EXPECT_FALSE(ccpSegmentIntersect({0, 0}, {1, 1}, {3, 0}, {3, 5}));
}

TEST(PointMathTest, AnglesOfEqualDirectionsAreExactlyZero) {
  EXPECT_EQ(ccpAngle({1, 1}, {3, 3}), 0.0f);
  EXPECT_EQ(ccpAngleSigned({1, 1}, {3, 3}), 0.0f);
  EXPECT_NEAR(ccpAngleSigned({1, 0}, {0, 1}), 1.5707963f, 1e-6);
  EXPECT_NEAR(ccpAngleSigned({0, 1}, {1, 0}), -1.5707963f, 1e-6);
}

TEST(PointMathTest, ClampSwapsReversedBounds) {
  EXPECT_EQ(clampf(5, 10, 0), 5);
  EXPECT_EQ(clampf(-1, 10, 0), 0);
  EXPECT_EQ(clampf(11, 0, 10), 10);
  EXPECT_EQ(ccpClamp({-5, 50}, {0, 0}, {10, 10}), (Point{0, 10}));
}

TEST(PointMathTest, LengthsRotationAndFuzzyEquality) {
  EXPECT_FLOAT_EQ(ccpLength({3, 4}), 5);
  EXPECT_FLOAT_EQ(ccpDistance({1, 1}, {4, 5}), 5);
  // The offset from the pivot is (1, 0); a quarter turn makes it (0, 1), giving (1, 2).
  const Point r = ccpRotateByAngle({2, 1}, {1, 1}, 1.5707963f);
  EXPECT_NEAR(r.x, 1, 1e-6);
  EXPECT_NEAR(r.y, 2, 1e-6);
  EXPECT_TRUE(ccpFuzzyEqual({1, 1}, {1.1, 0.9}, 0.2f));
  EXPECT_FALSE(ccpFuzzyEqual({1, 1}, {1.3, 1}, 0.2f));
  EXPECT_EQ(ccpLerp({0, 0}, {4, 8}, 0.25f), (Point{1, 2}));
}

}  // namespace
