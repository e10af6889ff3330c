/*
 * Checks what the engine shows at a given time: field of view, rotation, media time and motion
 * blur. Each test adds keyframes to a 10 s timeline and asks for a view at chosen times. Between
 * two keyframes the earlier one supplies the easing and the blur flag, and the rotation also
 * depends on the keyframes on either side of the pair. Outside the keyframes the nearest one is
 * held, and outside the timeline there is no view.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lib-keyframingEngine/src/KeyframingEngine.h"

using namespace std::chrono_literals;

namespace {

const Quat::Quaternion kIdentity;

// The timeline has to be set before keyframes are added. Keys are handed out from 1 in the order
// of adding, which is how later calls address these keyframes.
KeyframingEngine engineWith(std::initializer_list<std::pair<KeyframingTime, float>> keyframes, KeyframeEasing easing) {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  for (const auto& [at, fov] : keyframes) engine.addKeyframe(at, fov, kIdentity, easing, false, 180.0f);
  return engine;
}

// A quaternion holds half the angle, hence the division by 2; w comes last.
Quat::Quaternion yaw(float radians) { return {0, std::sin(radians / 2), 0, std::cos(radians / 2)}; }

TEST(KeyframingInterpolationTest, FovAndMediaTimeBetweenTwoKeyframes) {
  struct Row {
    KeyframeEasing easing;
    KeyframingTime at;
    float fov;
  };
  // The field of view runs from 60 to 100 over 4 s. At 1 s, t is 0.25, so linear gives 60 + 40 ·
  // 0.25 = 70 and the quadratic gives 60 + 40 · 0.0625 = 62.5. The keyframe at 4 s still belongs
  // to the section before it, so a jump cut shows 60 there.
  const Row rows[] = {
      {Linear, 2s, 80.0f},
      {Linear, 1s, 70.0f},
      {EaseInQuad, 1s, 62.5f},
      {static_cast<KeyframeEasing>(20), 1s, 70.0f},  // above 13: linear
      {JumpCut, 1s, 60.0f},
      {JumpCut, 4s, 60.0f},  // holds through the later keyframe's own time
  };
  for (const Row& row : rows) {
    KeyframingEngine engine = engineWith({{0s, 60.0f}, {4s, 100.0f}}, row.easing);
    const auto view = engine.keyframeAnimationPositionForTime(row.at);
    ASSERT_TRUE(view) << row.easing;
    EXPECT_FLOAT_EQ(view->fov, row.fov) << "easing " << row.easing << " at " << row.at.count();
    EXPECT_EQ(view->mediaTime, row.at) << "media time runs linearly whatever the easing";
    EXPECT_EQ(view->presentationTime, row.at);
    EXPECT_EQ(view->easing, row.easing);
  }
  // Just after the later keyframe the jump cut has switched.
  KeyframingEngine jump = engineWith({{0s, 60.0f}, {4s, 100.0f}}, JumpCut);
  EXPECT_FLOAT_EQ(jump.keyframeAnimationPositionForTime(4s + 1us)->fov, 100.0f);
}

TEST(KeyframingInterpolationTest, OutsideTheKeyframesAndTheTimeline) {
  KeyframingEngine empty = engineWith({}, Linear);
  const auto none = empty.keyframeAnimationPositionForTime(3s);
  ASSERT_TRUE(none);
  EXPECT_FLOAT_EQ(none->fov, 100.0f);
  EXPECT_EQ(none->rotationQuaternion, kIdentity);
  EXPECT_EQ(none->mediaTime, 3s);
  // Both ends of the timeline are part of it, so one microsecond beyond either end is the first
  // time refused.
  EXPECT_FALSE(empty.keyframeAnimationPositionForTime(10s + 1us));
  EXPECT_FALSE(empty.keyframeAnimationPositionForTime(-1us));

  KeyframingEngine engine = engineWith({{2s, 60.0f}, {4s, 100.0f}}, Linear);
  // Blur is switched on with a 90 degree angle so that the checks below can tell the keyframes'
  // own settings from the fixed ones. A held view takes time and field of view from its keyframe,
  // but easing, blur flag and shutter angle come from defaults.
  engine.updateKeyframeMotionBlur(1, true, 90.0f);
  engine.updateKeyframeMotionBlur(2, true, 90.0f);
  for (auto [at, keyframeTime, fov] : {std::tuple{1s, 2s, 60.0f}, std::tuple{9s, 4s, 100.0f}}) {
    const auto view = engine.keyframeAnimationPositionForTime(at);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->presentationTime, keyframeTime) << "the keyframe's own time";
    EXPECT_EQ(view->mediaTime, keyframeTime);
    EXPECT_FLOAT_EQ(view->fov, fov);
    EXPECT_EQ(view->easing, EaseInOutQuad);
    EXPECT_FALSE(view->motionBlurEnabled);
    EXPECT_FLOAT_EQ(view->motionBlurShutterAngle, 180.0f);
  }
}

TEST(KeyframingInterpolationTest, OppositeStoredQuaternionsGiveAConstantRotation) {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  const Quat::Quaternion q = Quat::normalize({0.3f, -0.2f, 0.1f, 0.9f});
  engine.addKeyframe(0s, 90.0f, q, Linear, false, 180.0f);
  // q and −q are the same rotation. Blending them without aligning their signs would pass through
  // zero at 2 s, and the absolute value below accepts either sign in the result.
  engine.addKeyframe(4s, 90.0f, Quat::negate(q), Linear, false, 180.0f);
  for (auto at : {1s, 2s, 3s}) {
    const auto view = engine.keyframeAnimationPositionForTime(at);
    EXPECT_NEAR(std::fabs(Quat::dotProduct(view->rotationQuaternion, q)), 1.0f, 1e-5f) << at.count();
  }
}

TEST(KeyframingInterpolationTest, TheSplineReadsTheNeighboursOfTheSection) {
  // Same K2 and K3; different K1 and K4 change the path between K2 and K3.
  const auto midway = [](float outer) {
    KeyframingEngine engine;
    engine.initWith(0s, 10s);
    engine.addKeyframe(0s, 90.0f, yaw(-outer), Linear, false, 180.0f);
    engine.addKeyframe(2s, 90.0f, yaw(0.0f), Linear, false, 180.0f);
    engine.addKeyframe(4s, 90.0f, yaw(0.4f), Linear, false, 180.0f);
    engine.addKeyframe(6s, 90.0f, yaw(0.4f + outer), Linear, false, 180.0f);
    // 2.5 s is a quarter of the way from K2 to K3. The outer keyframes lie symmetrically about 0.2
    // radians, so at 3 s their pulls could cancel and both values of outer could give the same
    // rotation.
    return engine.keyframeAnimationPositionForTime(2500ms)->rotationQuaternion;
  };
  const Quat::Quaternion a = midway(0.1f);
  const Quat::Quaternion b = midway(0.6f);
  EXPECT_GT(std::fabs(a.y() - b.y()), 1e-3f);

  // Between K1 and K2 the first control point is K1 itself: at the start it is exactly K1.
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  engine.addKeyframe(0s, 90.0f, yaw(0.2f), Linear, false, 180.0f);
  engine.addKeyframe(2s, 90.0f, yaw(0.5f), Linear, false, 180.0f);
  const auto start = engine.keyframeAnimationPositionForTime(0s);
  EXPECT_NEAR(Quat::dotProduct(start->rotationQuaternion, yaw(0.2f)), 1.0f, 1e-6f);
}

TEST(KeyframingInterpolationTest, ShutterAngleIsInterpolatedAndTheFlagIsTheEarlierOne) {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  engine.addKeyframe(0s, 90.0f, kIdentity, Linear, true, 90.0f);
  engine.addKeyframe(4s, 90.0f, kIdentity, Linear, false, 270.0f);
  const auto view = engine.keyframeAnimationPositionForTime(2s);
  // Halfway from 90 to 270 is 180. That is also the default angle, so the true flag below is what
  // shows the view comes from the keyframes.
  EXPECT_FLOAT_EQ(view->motionBlurShutterAngle, 180.0f);
  EXPECT_TRUE(view->motionBlurEnabled);
}

}  // namespace
