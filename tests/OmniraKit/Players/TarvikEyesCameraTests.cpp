/*
 * Checks the camera's angles, easing curves, gestures, field-of-view animations and little planet
 * animation against worked numbers. Time stands still unless a test moves it: a test starts an
 * easing, advances the manual clock, then calls updateMVMatrix, which applies the values due at
 * that moment. Completions of field-of-view and look-at easings go through the main dispatch
 * queue, so a test drains it before counting them, while the little planet's completion has run by
 * the time updateMVMatrix returns. The fixture's tests share one clock, one camera and one
 * delegate, made afresh for each test; the plain tests call free or static functions and need none
 * of these.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "OmniraKit/Players/TarvikEyesCamera.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"

using platform::GLKMatrix4;
using platform::GLKMatrix4Identity;
using platform::GLKMatrix4MakeRotation;
using platform::GLKMatrix4Multiply;
using platform::Point;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Compares element by element within a tolerance, because products of sines and cosines carry
// rounding. Tests use plain equality instead where the camera must return a matrix bit for bit.
void expectMatrixNear(const GLKMatrix4& a, const GLKMatrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

class CountingDelegate : public TarvikEyesCameraDelegate {
 public:
  void update(double) override {}
  void userMadePerspectiveChange() override { ++changes; }
  int changes = 0;
};

class TarvikEyesCameraTest : public ::testing::Test {
 protected:
  // The manual clock goes in before the camera is made, so any time the camera reads from then on
  // is the test's.
  void SetUp() override {
    clock = platform::ManualClock::install();
    camera = TarvikEyesCamera::initWithReference(0, 0);
    delegate = std::make_shared<CountingDelegate>();
    camera->setDelegate(delegate);
  }
  // Work still queued runs while the camera and delegate exist; then the manual clock is taken off
  // so that it does not leak into later tests.
  void TearDown() override {
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  void advance(double seconds) { clock->advance(platform::secondsToDuration(seconds)); }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<TarvikEyesCamera> camera;
  std::shared_ptr<CountingDelegate> delegate;
};

// The last value, 25° in radians, is also the camera's default velocity checked further down.
TEST(TarvikEyesAngles, DegreesAndRadians) {
  EXPECT_FLOAT_EQ(degToRad(180), kPi);
  EXPECT_FLOAT_EQ(radToDeg(kPi / 2), 90);
  EXPECT_FLOAT_EQ(degToRad(25), 0.43633232f);
}

// The cases keep pitch within a quarter turn (1.5 against about 1.571) and yaw and roll within
// half a turn. Outside these ranges different angles give the same matrix, and the round trip
// could not return the ones put in.
TEST(TarvikEyesCameraEuler, FormulasAndRoundTrip) {
  struct Case {
    float yaw, pitch, roll;
  } cases[] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.4f, 0}, {0, 0, -0.7f}, {2.5f, -1.2f, 0.3f}, {-3.0f, 1.5f, -2.9f}};
  for (const auto& c : cases) {
    const auto m = TarvikEyesCamera::eulerToRotationMatrix(c.yaw, c.pitch, c.roll);
    EXPECT_FLOAT_EQ(m.m[6], std::sin(c.pitch));
    EXPECT_FLOAT_EQ(m.m[2], -std::sin(c.yaw) * std::cos(c.pitch));
    EXPECT_FLOAT_EQ(m.m[15], 1);
    EXPECT_EQ(m.m[3], 0);
    EXPECT_EQ(m.m[12], 0);
    float yaw = 0, pitch = 0, roll = 0;
    TarvikEyesCamera::rotationMatrixToEuler(m, &yaw, &pitch, &roll);
    EXPECT_NEAR(yaw, c.yaw, 1e-4) << c.yaw << " " << c.pitch << " " << c.roll;
    EXPECT_NEAR(pitch, c.pitch, 1e-4);
    EXPECT_NEAR(roll, c.roll, 1e-4);
    // A rotation: its transpose is its inverse.
    GLKMatrix4 t{};
    // Matrices are stored by columns, so row r of column c is at 4c + r; swapping the two indices
    // transposes.
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) t.m[4 * row + col] = m.m[4 * col + row];
    expectMatrixNear(GLKMatrix4Multiply(m, t), GLKMatrix4Identity);
  }
  // A sine rounded past 1 gives a pitch of a quarter turn, not NaN.
  GLKMatrix4 m = GLKMatrix4Identity;
  // The literal rounds to the next float above 1, where an arcsine has no value. The conversion
  // therefore has to limit the sine first.
  m.m[6] = 1.0000001f;
  float pitch = 0;
  // Null may be passed for an angle the caller does not want.
  TarvikEyesCamera::rotationMatrixToEuler(m, nullptr, &pitch, nullptr);
  EXPECT_FLOAT_EQ(pitch, kPi / 2);
}

// The constructor takes the curve type, the input range, then the output range. Types 4, 5 and 6
// are quadratic and 7, 8 and 9 cubic, each as ease in, out and in-out: type 6 gives 2 · 0.25² =
// 0.125 at 0.25 and 1 − 2 · 0.25² = 0.875 at 0.75.
TEST(TarvikEyesEaseTest, CurvesAndExtrapolation) {
  struct Case {
    int type;
    float input, expected;
  } cases[] = {
      {0, 0.25f, 0.25f},   {10, 0.25f, 0.25f}, {1, 0.5f, 1 - std::sqrt(0.5f)}, {2, 0.5f, std::sqrt(0.5f)},
      {3, 0.25f, static_cast<float>((std::sin(-0.5 * std::numbers::pi / 2) + 1) * 0.5)},
      {4, 0.5f, 0.25f},    {5, 0.5f, 0.75f},   {6, 0.25f, 0.125f},           {6, 0.75f, 0.875f},
      {7, 0.5f, 0.125f},   {8, 0.5f, 0.875f},  {9, 0.25f, 0.0625f},          {9, 0.75f, 0.9375f},
      {0, 1.5f, 1.5f},     {4, -1.0f, 1.0f},   {4, 2.0f, 4.0f},
  };
  // Input outside the range is not held at its ends: type 4 squares −1 to 1 and 2 to 4. A caller
  // that wants to stop at the end has to do so itself.
  for (const auto& c : cases) {
    const TarvikEyesEase ease(c.type, 0, 1, 0, 1);
    EXPECT_NEAR(ease.at(c.input), c.expected, 1e-6) << "type " << c.type << " at " << c.input;
  }
  // Ranges map both sides.
  const TarvikEyesEase ease(4, 2, 4, 10, 20);
  // The duration is the width of the input range, 4 − 2. Input 3 is half way, which squares to
  // 0.25, giving 10 + 0.25 · 10 = 12.5.
  EXPECT_FLOAT_EQ(ease.duration(), 2);
  EXPECT_FLOAT_EQ(ease.at(3), 12.5f);
}

TEST_F(TarvikEyesCameraTest, StartsAtTheDefaults) {
  EXPECT_FLOAT_EQ(camera->fov(), 100);
  EXPECT_FLOAT_EQ(camera->fovMin(), 30);
  EXPECT_FLOAT_EQ(camera->fovMax(), 290);
  EXPECT_FLOAT_EQ(camera->velocity(), 0.43633232f);
  EXPECT_FLOAT_EQ(camera->damping(), 0.9f);
  EXPECT_FLOAT_EQ(camera->smoothness(), 0.8f);
  EXPECT_TRUE(camera->motionManager()->started());
  EXPECT_FALSE(camera->isPaused());
  // An infinite lower limit leaves yaw unbounded until a limit is set.
  EXPECT_TRUE(std::isinf(camera->yawMin()) && camera->yawMin() < 0);
  EXPECT_NE(camera->littlePlanetAnimationSerialQueue()->label().find(
                "spherical.tarvik.camera.little.planet.animation.queue"),
            std::string::npos);
}

TEST_F(TarvikEyesCameraTest, ZeroDragChangesNothingAndWindowZeroScalesBy500) {
  // A drag to the point where it started has no delta, so the camera must leave spring and
  // rotation exactly as they were and not tell the delegate.
  camera->startDrag({100, 100});
  camera->macDrag({100, 100});
  EXPECT_EQ(delegate->changes, 0);
  EXPECT_EQ(camera->spring(), (Point{}));
  EXPECT_EQ(camera->touchRotationMatrix(), GLKMatrix4Identity);

  camera->setStabilizedMode(true);
  camera->macDrag({90, 100});  // delta (10, 0)
  EXPECT_EQ(delegate->changes, 1);
  // The new spring is damping times the old one plus smoothness times the delta: 0.9 · 0 + 0.8 ·
  // 10 = 8.
  EXPECT_FLOAT_EQ(static_cast<float>(camera->spring().x), 8);
  // The spring is divided by the window's shorter side, or by 500 while no window size is known,
  // and the turn grows with the field of view: 0.4363 · 0.016 · (100 / −90) is about −0.00776
  // radians.
  const float expectedYaw = camera->velocity() * (8.0f / 500.0f) * (100.0f / -90.0f);
  EXPECT_FLOAT_EQ(camera->touchYaw(), expectedYaw);
  expectMatrixNear(camera->touchRotationMatrix(), GLKMatrix4MakeRotation(expectedYaw, 0, 1, 0));

  // A window of 800 × 400 scales by its shorter side.
  camera->setStabilizedMode(true);
  // Without this the 8 left from the last drag would add 0.9 · 8 to the new spring.
  camera->setSpring({});
  camera->updateWindowSize({800, 400});
  // The last point was x = 90, so the delta is 10 and the spring 8 again. The expected yaw holds
  // this turn alone and nothing of the earlier one.
  camera->macDrag({80, 100});
  EXPECT_FLOAT_EQ(camera->touchYaw(), camera->velocity() * (8.0f / 400.0f) * (100.0f / -90.0f));
}

// Neither stopDrag nor startDrag clears the spring; a new start only moves the reference point.
// The second drag therefore ends at 7.2 + 8 = 15.2 rather than 8.
TEST_F(TarvikEyesCameraTest, TheSpringCarriesOverToTheNextDrag) {
  camera->setStabilizedMode(true);
  camera->startDrag({0, 0});
  camera->macDrag({-10, 0});  // delta x = 10 → spring 8
  camera->stopDrag();
  camera->startDrag({0, 0});
  camera->macDrag({-10, 0});  // 0.9 · 8 + 0.8 · 10
  EXPECT_FLOAT_EQ(static_cast<float>(camera->spring().x), 0.9f * 8 + 8);
  // The y-down drag turns the other way.
  camera->setSpring({});
  camera->startDrag({0, 0});
  camera->drag({0, 10});
  // The delta is start minus current, 0 − 10, and 0.8 of it on a cleared spring is −8.
  EXPECT_FLOAT_EQ(static_cast<float>(camera->spring().y), -8);
}

TEST_F(TarvikEyesCameraTest, StabilizedPitchStaysWithinAQuarterTurn) {
  camera->setStabilizedMode(true);
  camera->startDrag({0, 0});
  // With equal steps of 50 the spring settles at 0.8 · 50 / (1 − 0.9) = 400, so 200 steps push far
  // past the limit and only clamping can give exactly a quarter turn.
  for (int i = 1; i <= 200; ++i) camera->macDrag({0, -50.0 * i});
  EXPECT_FLOAT_EQ(camera->touchPitch(), kPi / 2);
  // There is no startDrag in between, so the pointer jumps from −10000 to 50 and the spring
  // reverses. The pitch must leave one limit and stop at the other.
  for (int i = 1; i <= 400; ++i) camera->macDrag({0, 50.0 * i});
  EXPECT_FLOAT_EQ(camera->touchPitch(), -kPi / 2);
}

TEST_F(TarvikEyesCameraTest, FreeDragTurnsAboutTheViewAxes) {
  // The view matrix has to be current before a free drag takes its axes from it. Nothing is turned
  // yet, so the view's y axis is the world's and the result is a plain turn about y.
  camera->updateMVMatrix();
  camera->startDrag({0, 0});
  camera->macDrag({-10, 0});
  const float a = camera->velocity() * (8.0f / 500.0f) * (100.0f / -90.0f);
  expectMatrixNear(camera->touchRotationMatrix(), GLKMatrix4MakeRotation(a, 0, 1, 0));
}

// Drag, scroll and rotation are all dropped: the rotation stays exactly the identity, the field of
// view stays 100, and the delegate hears nothing.
TEST_F(TarvikEyesCameraTest, InputIsIgnoredWhileTouchIsOff) {
  camera->enableTouch(false);
  camera->startDrag({0, 0});
  camera->macDrag({50, 50});
  camera->scrollZoom(-400, true);
  camera->rotate(0.5);
  EXPECT_EQ(delegate->changes, 0);
  EXPECT_FLOAT_EQ(camera->fov(), 100);
  EXPECT_EQ(camera->touchRotationMatrix(), GLKMatrix4Identity);
}

TEST_F(TarvikEyesCameraTest, PinchStopsAt30AndSpringsBackToFovMinIn04Seconds) {
  // The minimum is set above the gesture's own floor of 30, so a pinch can go below it for a while
  // and has somewhere to spring back to.
  camera->setFovMin(50);
  camera->startZoom();
  camera->zoom(3);  // scale 4 → 25°, held at the gesture floor
  EXPECT_FLOAT_EQ(camera->fov(), 30);
  camera->stopZoom();
  EXPECT_FALSE(camera->zooming());
  // The easing back is started through the main queue, so it is looked for only after a drain.
  platform::DispatchQueue::drainMain();
  ASSERT_TRUE(camera->hasFovEasing());
  advance(0.2);
  camera->updateMVMatrix();
  EXPECT_FLOAT_EQ(camera->fov(), 40);  // quadratic in-out, half way
  // 0.41 s in all, a little past the 0.4 s length, so that rounding in the clock cannot leave the
  // easing a hair short of its end.
  advance(0.21);
  camera->updateMVMatrix();
  EXPECT_FLOAT_EQ(camera->fov(), 50);
  EXPECT_FALSE(camera->hasFovEasing());
}

TEST_F(TarvikEyesCameraTest, PinchAtFovMaxTakesTheExcessBack) {
  camera->setFovMax(200);
  camera->startZoom();
  camera->zoom(-0.6);  // scale 0.4 → 250°, held at 200
  EXPECT_FLOAT_EQ(camera->fov(), 200);
  EXPECT_FLOAT_EQ(camera->scaleFactor(), 1);
  // The argument is the gesture's running total, so going from −0.6 to −0.4 adds 0.2. The scale
  // was put back to 1 when the limit was hit, which makes it 1.2 and the view 100 / 1.2, about
  // 83.3°.
  camera->zoom(-0.4);  // pinching in again responds at once
  EXPECT_FLOAT_EQ(camera->scaleFactor(), 1.2f);
  EXPECT_FLOAT_EQ(camera->fov(), 100 / 1.2f);
}

// The field of view is divided by 1 − delta / 400 for precise scrolling and by 1 − delta / 100 for
// coarse, so both calls divide 100 by 2.
TEST_F(TarvikEyesCameraTest, ScrollHalvesTheFovAtMinus400PreciseAndMinus100Coarse) {
  camera->scrollZoom(-400, true);
  EXPECT_FLOAT_EQ(camera->fov(), 50);
  camera->setFov(100);
  camera->scrollZoom(-100, false);
  EXPECT_FLOAT_EQ(camera->fov(), 50);
  // Scrolling out far enough to flip the divisor gives the widest view, not a narrow one.
  camera->setFov(100);
  // 1 − 500 / 400 is −0.25. A division by it would give a negative angle that clamping would turn
  // into the narrowest view.
  camera->scrollZoom(500, true);
  EXPECT_FLOAT_EQ(camera->fov(), camera->fovMax());
  // One change for each of the three scrolls; setFov does not report to the delegate.
  EXPECT_EQ(delegate->changes, 3);
}

TEST_F(TarvikEyesCameraTest, DragZoomFollowsThePointer) {
  camera->macZoomDrag({0, 0}, TarvikEyesCamera::DragBegan);
  EXPECT_TRUE(camera->zooming());
  // 175 points add 1 to the scale, so 100° becomes 100 / 2.
  camera->macZoomDrag({0, 175}, TarvikEyesCamera::DragMoved);
  EXPECT_FLOAT_EQ(camera->fov(), 50);
  camera->macZoomDrag({0, 175}, TarvikEyesCamera::DragEnded);
  EXPECT_FALSE(camera->zooming());
}

TEST_F(TarvikEyesCameraTest, FovEasingCompletesOnceOnTheMainQueueAndANewerOneKeepsItsOwn) {
  int first = 0, second = 0;
  camera->setFov(60, 1.0, [&] { ++first; });
  advance(0.5);
  camera->updateMVMatrix();
  camera->setFov(80, 1.0, [&] { ++second; });  // replaces the first: its completion is never called
  advance(1.1);
  camera->updateMVMatrix();
  EXPECT_FLOAT_EQ(camera->fov(), 80);
  EXPECT_EQ(second, 0);  // queued, not yet run
  // A newer easing started before the queued completion runs does not take it over.
  int third = 0;
  // The second easing has ended but its completion still waits in the queue. The queued work must
  // hold its own completion, or the drain below would call the third one early.
  camera->setFov(90, 1.0, [&] { ++third; });
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 0);
  advance(1.1);
  camera->updateMVMatrix();
  // A second update after the end must not queue the completion again.
  camera->updateMVMatrix();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
}

TEST_F(TarvikEyesCameraTest, LookAtEasesTheShortWayAndCompletes) {
  int done = 0;
  // From yaw 0 the target of 350° is reached by turning −10°.
  camera->moveTo(degToRad(350), 0, 1.0, [&] { ++done; });
  advance(0.5);
  camera->updateMVMatrix();  // the frame update puts the matrix's own angles back
  advance(0.6);
  camera->updateMVMatrix();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(camera->hasLookAtEasing());
  // The short way round: the target was moved by a whole turn towards yaw 0.
  int immediate = 0;
  camera->setYawMin(-0.1f);
  camera->moveTo(-1, 0, 0, [&] { ++immediate; });
  EXPECT_EQ(immediate, 0);
}

TEST_F(TarvikEyesCameraTest, ReorientEasesTo100InHalfASecond) {
  camera->setFov(40);
  int done = 0;
  // The 7 does not set the length of the field-of-view easing: after 0.51 s it has gone from 40 to
  // 100 and the completion has been called once.
  camera->reorientCameraWithDuration(7, [&] { ++done; });
  advance(0.51);
  camera->updateMVMatrix();
  platform::DispatchQueue::drainMain();
  EXPECT_FLOAT_EQ(camera->fov(), 100);
  EXPECT_EQ(done, 1);
}

TEST_F(TarvikEyesCameraTest, LittlePlanetFromTheStartPoseToExactlyTheEndPose) {
  int done = 0;
  camera->setInitialRotation(GLKMatrix4MakeRotation(0.3f, 0, 1, 0));
  camera->enableLittlePlanetAnimationWithDuration(2, [&] { ++done; });
  const GLKMatrix4 start = GLKMatrix4Multiply(GLKMatrix4MakeRotation(kPi, 0, 1, 0), GLKMatrix4MakeRotation(kPi / 2, 1, 0, 0));
  // Set up, not started: the start pose at 260°.
  camera->updateMVMatrix();
  expectMatrixNear(camera->modelViewMatrix(), start);
  EXPECT_FLOAT_EQ(camera->fov(), 260);
  // Input is ignored meanwhile.
  camera->scrollZoom(-400, true);
  EXPECT_FLOAT_EQ(camera->fov(), 260);

  // Time counts from here and not from the set-up; until this call each update shows the start
  // pose.
  camera->startLittlePlanetAnimation();
  advance(1);
  camera->updateMVMatrix();
  // 1 s of 2 s gives 260 + 0.5 · (100 − 260) = 180.
  EXPECT_FLOAT_EQ(camera->fov(), 180);  // half way: smoothstep 0.5
  EXPECT_TRUE(camera->littlePlanetAnimation());
  advance(1);
  camera->updateMVMatrix();
  // Exact equality: the last frame must be the initial rotation itself, not an interpolation that
  // comes close to it.
  EXPECT_EQ(camera->modelViewMatrix(), GLKMatrix4MakeRotation(0.3f, 0, 1, 0));
  EXPECT_FLOAT_EQ(camera->fov(), 100);
  EXPECT_FALSE(camera->littlePlanetAnimation());
  EXPECT_EQ(done, 1);
  camera->updateMVMatrix();
  EXPECT_EQ(done, 1);
}

// Progress cannot be had by dividing by a length of zero, and a negative length would never be
// reached, so the first update after the start has to show the end pose and complete.
TEST_F(TarvikEyesCameraTest, LittlePlanetOfNoLengthIsDoneAtOnce) {
  for (const double duration : {0.0, -1.0}) {
    int done = 0;
    camera->enableLittlePlanetAnimationWithDuration(duration, [&] { ++done; });
    camera->startLittlePlanetAnimation();
    camera->updateMVMatrix();
    EXPECT_EQ(camera->modelViewMatrix(), GLKMatrix4Identity);
    EXPECT_FLOAT_EQ(camera->fov(), 100);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(camera->littlePlanetAnimation());
  }
}

TEST_F(TarvikEyesCameraTest, ResetHorizonLevelsTheViewAndKeepsItLookingStraightUp) {
  // Rolled and turned: the horizon comes back level, the viewing direction stays.
  camera->setTouchRotationMatrix(TarvikEyesCamera::eulerToRotationMatrix(0.4f, 0.3f, 0.5f));
  camera->updateMVMatrix();
  const auto before = camera->modelViewInverseMatrix();
  camera->resetHorizon();
  const auto after = camera->modelViewInverseMatrix();
  // Elements 8 to 10 of the inverse view matrix are its z axis in the world, the line the camera
  // looks along. Only the turn about that line may change.
  for (int i = 8; i < 11; ++i) EXPECT_NEAR(after.m[i], before.m[i], 1e-5);
  EXPECT_NEAR(camera->roll(), 0, 1e-5);
  // The levelled view is kept in the initial rotation, so the touch rotation starts again from
  // nothing.
  EXPECT_EQ(camera->touchRotationMatrix(), GLKMatrix4Identity);

  // Looking straight up: no side vector, the view itself becomes the initial rotation.
  const GLKMatrix4 up = {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}};  // exactly a quarter turn about x
  // The matrix is written out in whole numbers because a rotation made from a float quarter turn
  // has a cosine slightly off zero, which would leave a tiny side vector and miss this case.
  camera->setInitialRotation(up);
  camera->updateMVMatrix();
  const auto view = camera->modelViewMatrix();
  camera->resetHorizon();
  EXPECT_EQ(camera->initialRotation(), view);
  EXPECT_EQ(camera->modelViewMatrix(), view);
}

TEST_F(TarvikEyesCameraTest, KeyframeRotationAppliesOnlyInKeyframeMode) {
  const auto r = TarvikEyesCamera::eulerToRotationMatrix(0.2f, 0.1f, 0);
  // Outside keyframe mode the call changes nothing.
  camera->updateStateWithKeyframeRotation(r);
  EXPECT_EQ(camera->initialRotation(), GLKMatrix4Identity);
  camera->setKeyframeModeEnabled(true);
  EXPECT_TRUE(camera->isPaused());
  // A touch rotation of one radian is put in the way: the keyframe's rotation has to replace it in
  // the view, not combine with it.
  camera->setTouchRotationMatrix(GLKMatrix4MakeRotation(1, 0, 0, 1));
  camera->updateStateWithKeyframeRotation(r);
  GLKMatrix4 t{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) t.m[4 * row + c] = r.m[4 * c + row];
  // The view is the transpose of the keyframe's rotation, which for a rotation is its inverse.
  EXPECT_EQ(camera->modelViewMatrix(), t);
  camera->setKeyframeModeEnabled(false);
  EXPECT_FALSE(camera->isPaused());
}

TEST_F(TarvikEyesCameraTest, DragRotateSenseFollowsTheWindowHalf) {
  camera->updateMVMatrix();
  // The window's rectangle comes with the first event, and the move events pass none. x = 10 lies
  // in the left half of 400 points, where dragging up turns counter-clockwise; x = 300 lies in the
  // right half.
  camera->macRotateDrag({10, 0}, platform::Rect{0, 0, {400, 300}}, TarvikEyesCamera::DragBegan);
  EXPECT_TRUE(camera->upIsCounterClockwise());
  camera->macRotateDrag({10, 175}, std::nullopt, TarvikEyesCamera::DragMoved);
  // 175 points of drag make one radian.
  expectMatrixNear(camera->touchRotationMatrix(), GLKMatrix4MakeRotation(-1, 0, 0, 1));
  camera->macRotateDrag({300, 0}, std::nullopt, TarvikEyesCamera::DragBegan);
  EXPECT_FALSE(camera->upIsCounterClockwise());
}

TEST(TarvikEyesHelpers, ClampAndWrap) {
  EXPECT_FLOAT_EQ(TarvikEyesCamera::clamp(5, 0, 1), 1);
  EXPECT_FLOAT_EQ(TarvikEyesCamera::clamp(-5, 0, 1), 0);
  EXPECT_FLOAT_EQ(TarvikEyesCamera::wrap(-1, 0, 10), 9);
  // 25 − 10 = 15 is still outside 0 to 10. Input more than one range length away is not brought
  // all the way in.
  EXPECT_FLOAT_EQ(TarvikEyesCamera::wrap(25, 0, 10), 15);  // one step only
  EXPECT_FLOAT_EQ(TarvikEyesCamera::wrap(5, 0, 10), 5);
}

}  // namespace
