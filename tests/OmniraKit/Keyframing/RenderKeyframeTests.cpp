/*
 * Checks how RenderKeyframe turns an engine keyframe into media times, a field of view and a
 * camera matrix, how two such views compare, and that CocoaKeyframingState reports unset lists and
 * trim times as absent. The keyframes come from one helper with fixed settings, so a test varies
 * only the time and the rotation.
 */
#include "OmniraKit/Keyframing/RenderKeyframe.h"

#include <gtest/gtest.h>

#include <array>

#include "OmniraKit/Keyframing/CocoaKeyframingState.h"

namespace {

// The media time is half the presentation time, so a view that mixed up the two would fail.
std::unique_ptr<Keyframe> engineKeyframe(int64_t microseconds, const Quat::Quaternion& q = {}) {
  return std::make_unique<Keyframe>(KeyframingTime(microseconds), KeyframingTime(microseconds / 2), 75.0f, q,
                                    EaseInQuad, true, 90.0f);
}

void expectMatrix(const platform::GLKMatrix4& m, const std::array<float, 16>& expected) {
  // Compares in storage order, which is column by column, with a tolerance for float rounding.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6) << "element " << i;
}

}  // namespace

TEST(RenderKeyframeTest, TakesTimesFovAndMotionBlurFromTheEngineKeyframe) {
  const RenderKeyframe view(engineKeyframe(1500000));
  // Microseconds carry over unchanged as the value, with a timescale of 1000000: 1500000 is 1.5 s.
  EXPECT_EQ(view.presentationTime().value(), 1500000);
  EXPECT_EQ(view.presentationTime().timescale(), 1000000);
  EXPECT_EQ(view.mediaTime().value(), 750000);
  EXPECT_EQ(view.fov(), 75.0f);
  EXPECT_TRUE(view.motionBlurEnabled());
  EXPECT_EQ(view.motionBlurShutterAngle(), 90.0f);
  expectMatrix(view.cameraRotation(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // Nothing fills the quaternion.
  EXPECT_EQ(view.rotationQuaternion(), (platform::GLKQuaternion{0, 0, 0, 0}));
}

TEST(RenderKeyframeTest, AQuarterTurnAboutZPlacesTheRotationColumnByColumn) {
  // The components are x, y, z, w. With z and w both at 0.7071068, half the angle is 45 degrees,
  // so the turn is 90; the first column (0, 1, 0) sends the x axis to y.
  const RenderKeyframe view(engineKeyframe(0, Quat::Quaternion(0, 0, 0.7071068f, 0.7071068f)));
  expectMatrix(view.cameraRotation(), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // A zero quaternion is the identity.
  expectMatrix(RenderKeyframe::GLKRotationMatrixFromEngineQuaternion(Quat::Quaternion(0, 0, 0, 0)),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(RenderKeyframeTest, EqualityIsByPresentationTimeAndNeedsBothKeyframes) {
  const RenderKeyframe a(engineKeyframe(2000000));
  // Same time as `a` with another rotation: still equal, as only the time counts. One microsecond
  // more, as in `c`, is enough to differ.
  const RenderKeyframe b(engineKeyframe(2000000, Quat::Quaternion(1, 0, 0, 0)));
  const RenderKeyframe c(engineKeyframe(2000001));
  const RenderKeyframe none(nullptr);
  EXPECT_TRUE(a.isEqualToKeyframe(b));
  EXPECT_FALSE(a.isEqualToKeyframe(c));
  EXPECT_FALSE(a.isEqualToKeyframe(none));
  // A view without an engine keyframe does not even equal itself.
  EXPECT_FALSE(none.isEqualToKeyframe(none));
}

TEST(CocoaKeyframingStateTest, ListsAndTrimAreAbsentUntilSet) {
  CocoaKeyframingState state;
  EXPECT_FALSE(state.keyframes());
  EXPECT_FALSE(state.moments());
  EXPECT_FALSE(state.trimStartTime());
  EXPECT_FALSE(state.trimEndTime());
  state.createTrimEndTime(platform::media::Time::make(5, 1));
  state.addKeyframe(CocoaKeyframe::initWithKeyframeKey(1, 0, 0, platform::media::Time::zero(), 4, false, 180));
  // The list comes into being with the first keyframe added.
  ASSERT_TRUE(state.keyframes());
  EXPECT_EQ(state.keyframes()->size(), 1u);
  EXPECT_EQ(state.trimEndTime(), platform::media::Time::make(5, 1));
}
