/*
 * Checks the easing curves at fixed points and the quaternion spline at its ends. The curves are
 * table driven: a number selects the curve, and numbers outside 0 to 13 must fall back to linear.
 * The spline tests use inputs whose answer is known without evaluating the spline itself.
 */
#include "lib-keyframingEngine/src/Easings.h"

#include <gtest/gtest.h>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"

namespace {

// Rows 2, 5, 8 and 11 are t to the power 2, 3, 4 and 5; the row after each is its mirror, and the
// one after that joins both halves. For the cubic at 0.25: 0.25³ = 0.015625, mirrored 1 − 0.75³ =
// 0.578125, joined 4 · 0.25³ = 0.0625.
struct EasingRow {
  int number;
  float at[5];  // t = 0, 0.25, 0.5, 0.75, 1
};

// Values worked out by hand from the curves' formulas.
constexpr EasingRow kEasingRows[] = {
    {0, {0, 0, 0, 0, 0}},
    {1, {0, 0.25f, 0.5f, 0.75f, 1}},
    {2, {0, 0.0625f, 0.25f, 0.5625f, 1}},
    {3, {0, 0.4375f, 0.75f, 0.9375f, 1}},
    {4, {0, 0.125f, 0.5f, 0.875f, 1}},
    {5, {0, 0.015625f, 0.125f, 0.421875f, 1}},
    {6, {0, 0.578125f, 0.875f, 0.984375f, 1}},
    {7, {0, 0.0625f, 0.5f, 0.9375f, 1}},
    {8, {0, 0.00390625f, 0.0625f, 0.31640625f, 1}},
    {9, {0, 0.68359375f, 0.9375f, 0.99609375f, 1}},
    {10, {0, 0.03125f, 0.5f, 0.96875f, 1}},
    {11, {0, 0.0009765625f, 0.03125f, 0.2373046875f, 1}},
    {12, {0, 0.7626953125f, 0.96875f, 0.9990234375f, 1}},
    {13, {0, 0.015625f, 0.5f, 0.984375f, 1}},
};

TEST(EasingsTest, EveryCurveAtTheQuarterPoints) {
  const float ts[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  for (const EasingRow& row : kEasingRows)
    for (int i = 0; i < 5; ++i)
      EXPECT_FLOAT_EQ(Easings::ease(row.number, ts[i]), row.at[i]) << "easing " << row.number << " at " << ts[i];
}

// -1 and 14 lie directly outside the table, so they catch a bounds check that is off by one.
TEST(EasingsTest, NumbersOutsideTheTableAreLinear) {
  for (int number : {-1, 14, 20, 1000}) EXPECT_FLOAT_EQ(Easings::ease(number, 0.3f), 0.3f) << number;
}

TEST(EasingsTest, SplineThroughEqualQuaternionsStaysThere) {
  const Quat::Quaternion q = Quat::normalize(Quat::Quaternion(0.1f, 0.7f, -0.2f, 0.6f));
  for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
    // The result is normalised first, so only its direction counts. Comparing components also
    // rejects −q, although that is the same rotation.
    const Quat::Quaternion r = Quat::normalize(Quat::qCatmullRom(q, q, q, q, t));
    EXPECT_NEAR(r.x(), q.x(), 1e-6f);
    EXPECT_NEAR(r.y(), q.y(), 1e-6f);
    EXPECT_NEAR(r.z(), q.z(), 1e-6f);
    EXPECT_NEAR(r.w(), q.w(), 1e-6f);
  }
}

TEST(EasingsTest, SplinePassesThroughItsInnerPointsAtTheEnds) {
  const Quat::Quaternion q0 = Quat::normalize({0, 0, 0, 1});
  const Quat::Quaternion q1 = Quat::normalize({0, 0.38f, 0, 0.92f});
  const Quat::Quaternion q2 = Quat::normalize({0.2f, 0.5f, 0, 0.84f});
  const Quat::Quaternion q3 = Quat::normalize({0.4f, 0.5f, 0.1f, 0.76f});
  const Quat::Quaternion atStart = Quat::qCatmullRom(q0, q1, q2, q3, 0);
  const Quat::Quaternion atEnd = Quat::qCatmullRom(q0, q1, q2, q3, 1);
  // For unit quaternions a dot product of 1 means same rotation and same sign; −1 would be the
  // same rotation negated and fails here.
  EXPECT_NEAR(Quat::dotProduct(atStart, q1), 1.0f, 1e-5f);
  EXPECT_NEAR(Quat::dotProduct(atEnd, q2), 1.0f, 1e-5f);
}

}  // namespace
