// Pointer and gesture input of the spherical player view reaching its camera, the client's
// touch reports, and the motion track recorded on a manual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "SphericalPlayerViewTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/TestFolder.h"

namespace {

using namespace sphericalplayertest;
using platform::GestureRecognizerState;
using platform::media::Time;
using View = ZVSphericalPlayerView;

// Sends input to a real view over a small photo, laid out at 800 by 400. A recording delegate
// counts what the client would hear, and the manual clock supplies the time for recordings.
class ZVSphericalPlayerViewInteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before the view is made, so the view never sees any other.
    clock = platform::ManualClock::install();
    view = View::initWithSphericalAssetProvider(smallPhoto(), delegate);
    view->layer()->setFrame({0, 0, 800, 400});
    view->layoutBody();
  }
  void TearDown() override {
    // The view is cleaned before it is let go, and the blocks this leaves on the main queue run
    // while the manual clock is still in place.
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  // Finds the recogniser among those the view installed, so the tests take the same path as real
  // gestures. It throws when there is none, since a reference has no empty value to return.
  platform::RotationGestureRecognizer& rotation() {
    for (const auto& recognizer : view->gestureRecognizers())
      if (auto* r = dynamic_cast<platform::RotationGestureRecognizer*>(recognizer.get())) return *r;
    throw std::logic_error("no rotation recogniser");
  }
  platform::MagnificationGestureRecognizer& magnification() {
    for (const auto& recognizer : view->gestureRecognizers())
      if (auto* r = dynamic_cast<platform::MagnificationGestureRecognizer*>(recognizer.get())) return *r;
    throw std::logic_error("no magnification recogniser");
  }
  // Plays one whole gesture. The angles are cumulative, as a rotation recogniser reports them; the
  // closing Ended makes the next call count from zero again.
  void turn(std::initializer_list<double> cumulative) {
    auto& r = rotation();
    r.update(GestureRecognizerState::Began);
    for (double angle : cumulative) {
      r.setRotation(angle);
      r.update(GestureRecognizerState::Changed);
    }
    r.update(GestureRecognizerState::Ended);
  }
  // The angle the camera's touch rotation turned about the viewing axis.
  double rolled() const {
    // For a turn by a about the viewing axis the first two entries are cos a and, up to sign, sin
    // a, so atan2 gives the angle back. The untouched identity matrix gives exactly 0.
    const platform::GLKMatrix4 m = view->camera()->touchRotationMatrix();
    return std::atan2(m.at(0, 1), m.at(0, 0));
  }
  // A view that never recorded has no track at all, which becomes an empty list here.
  std::vector<Time> segmentTimes() {
    std::vector<Time> times;
    for (const auto& segment : view->motionSegments().value_or(std::vector<std::shared_ptr<MotionSegment>>{}))
      times.push_back(segment->time());
    return times;
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<View> view;
};

TEST_F(ZVSphericalPlayerViewInteractionTest, ARotationGestureTurnsTheCameraByItsIncrements) {
  ASSERT_TRUE(view->camera());
  // 0.1, 0.25, 0.3 cumulative: 0.1, 0.15 and 0.05, so 0.3 in all (the cumulative values summed
  // would be 0.65).
  turn({0.1, 0.25, 0.3});
  // Only the size of the turn is checked, not its direction. The tolerance allows for the matrix
  // holding floats.
  EXPECT_NEAR(std::fabs(rolled()), 0.3, 1e-5);
  // At least one report for each of the three changed steps.
  EXPECT_GE(delegate->perspectiveChanges, 3);

  // A stabilized camera holds its roll; magnification still reaches it.
  view->camera()->setStabilizedMode(true);
  // The roll of the first gesture is still in the matrix, so the check is for no change at all
  // rather than for identity.
  const platform::GLKMatrix4 before = view->camera()->touchRotationMatrix();
  turn({0.4});
  EXPECT_EQ(view->camera()->touchRotationMatrix(), before);
  auto& pinch = magnification();
  pinch.update(GestureRecognizerState::Began);
  EXPECT_TRUE(view->camera()->zooming());
  pinch.update(GestureRecognizerState::Ended);
  EXPECT_FALSE(view->camera()->zooming());
}

TEST_F(ZVSphericalPlayerViewInteractionTest, InputOffStillReportsTheClick) {
  const float fov = view->camera()->fov();
  view->enableTouchAndGestures(false);
  view->mouseDown({{10, 10}});
  view->scrollWheel({{10, 10}, 0, 40, true});
  turn({0.5});
  // The one touch comes from the mouse press. Neither the scroll nor the gesture adds to it, and
  // neither reaches the camera.
  EXPECT_EQ(delegate->touches, 1);
  EXPECT_EQ(view->camera()->fov(), fov);
  EXPECT_DOUBLE_EQ(rolled(), 0);
  EXPECT_EQ(delegate->perspectiveChanges, 0);

  view->enableTouchAndGestures(true);
  // The same scroll as before now zooms and is reported once, which shows that the switch alone
  // held it back.
  view->scrollWheel({{10, 10}, 0, 40, true});
  EXPECT_NE(view->camera()->fov(), fov);
  EXPECT_EQ(delegate->perspectiveChanges, 1);
  // While the client's scrubber is touched, the camera's changes are not reported.
  view->startedTouchingScrubber();
  view->scrollWheel({{10, 10}, 0, 40, true});
  EXPECT_EQ(delegate->perspectiveChanges, 1);
}

TEST_F(ZVSphericalPlayerViewInteractionTest, DragsZoomOrRotateAsTheModesSay) {
  const float fov = view->camera()->fov();
  view->dragZoomModeEnable(true);
  view->mouseDown({{100, 100}});
  // Straight down by 200 points. In zoom mode this changes the field of view and must leave the
  // roll at exactly zero.
  view->mouseDragged({{100, 300}});
  view->mouseUp({{100, 300}});
  EXPECT_NE(view->camera()->fov(), fov);
  EXPECT_EQ(delegate->touches, 1);
  EXPECT_DOUBLE_EQ(rolled(), 0);

  view->dragZoomModeEnable(false);
  view->dragRotateModeEnable(true);
  const float zoomed = view->camera()->fov();
  // The middle of the layer is (400, 200). The drag starts 300 points to its right and ends 190
  // points from it on the vertical, a quarter turn round the middle, so the roll cannot come out
  // as zero.
  view->mouseDown({{700, 200}});
  view->mouseDragged({{400, 390}});
  view->mouseUp({{400, 390}});
  EXPECT_EQ(view->camera()->fov(), zoomed);
  EXPECT_NE(rolled(), 0);
}

TEST_F(ZVSphericalPlayerViewInteractionTest, TheMotionTrackRecordsOnlyWhileRecording) {
  // An update before recording starts leaves no track behind, not even an empty one.
  view->update(60);
  EXPECT_FALSE(view->motionSegments());
  platform::testing::TestFolder folder;
  view->startRecordingWithPathToSaveDirectorTrack(folder.path(), false);
  const platform::GLKMatrix4 turned = platform::GLKMatrix4MakeRotation(0.5f, 0, 1, 0);
  view->updateMotionTrackWithFOV(72.5f, turned, false, nullptr);
  const auto segments = view->motionSegments();
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->size(), 1u);
  const auto& motion = segments->front()->motionArray();
  // Sixteen matrix entries in the order of GLKMatrix4's own array, followed by the field of view
  // at index 16.
  ASSERT_EQ(motion.size(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(static_cast<float>(motion[size_t(i)]), turned.m[i]);
  EXPECT_FLOAT_EQ(static_cast<float>(motion[16]), 72.5f);
}

TEST_F(ZVSphericalPlayerViewInteractionTest, AVideoFromAStillRunsOnTheWallClockAndTheOnlySegmentTakesTheNewerView) {
  platform::testing::TestFolder folder;
  view->startRecordingWithPathToSaveDirectorTrack(folder.path(), false);
  int completions = 0, images = 0;
  // Passes no plain completion, so the image completion is the one called. It gets a null image
  // here, and the counter shows that it still runs on every call.
  const auto record = [&](float fov) {
    view->updateMotionTrackWithFOV(fov, platform::GLKMatrix4Identity, true, nullptr,
                                   [&](const std::shared_ptr<void>& image) {
                                     EXPECT_FALSE(image);
                                     ++images;
                                   });
  };
  record(60);
  EXPECT_EQ(segmentTimes(), std::vector<Time>{Time::zero()});
  // The value 61 below shows that the newer view won, not the first.
  record(61);  // no time passed: the one segment is replaced
  ASSERT_EQ(view->motionSegments()->size(), 1u);
  EXPECT_DOUBLE_EQ(view->motionSegments()->front()->motionArray()[16], 61);
  clock->advance(std::chrono::milliseconds(1500));
  record(62);
  // Two segments exist by now, at 0 and 1.5 s, so this one is added beside its equal and makes
  // three.
  record(63);  // equal times are kept once two segments exist
  const Time later = Time::makeWithSeconds(1.5, 1000000000);
  EXPECT_EQ(segmentTimes(), (std::vector<Time>{Time::zero(), later, later}));
  // Checked apart from the value, since equal times can be written in different timescales: 1.5 s
  // is 1,500,000,000 over 1,000,000,000 here.
  EXPECT_EQ(segmentTimes()[1].timescale(), 1000000000);
  EXPECT_EQ(images, 4);
  view->updateMotionTrackWithFOV(64, platform::GLKMatrix4Identity, false, [&] { ++completions; },
                                 [&](const std::shared_ptr<void>&) { ++images; });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(images, 4);  // a completion stands in for the image completion
}

TEST_F(ZVSphericalPlayerViewInteractionTest, AMovieWithoutAPlayerRecordsAtTimeZero) {
  auto movie = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  view->changeAssetProvider(movie);
  // The provider holds its set-up back until told, so the view has its movie only from here on.
  movie->complete();
  platform::testing::TestFolder folder;
  view->startRecordingWithPathToSaveDirectorTrack(folder.path(), false);
  // For a still these two seconds would become the segment's time. A movie does not fall back on
  // the clock: both updates land at zero, and the second replaces the first.
  clock->advance(std::chrono::seconds(2));
  view->update(60);
  view->update(70);
  EXPECT_EQ(segmentTimes(), std::vector<Time>{Time::zero()});
}

}  // namespace
