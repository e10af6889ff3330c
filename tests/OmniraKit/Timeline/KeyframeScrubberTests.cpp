/*
 * Drives the whole scrubber: its modes, centre button, time label, easing reports and the edits it
 * asks of the keyframing delegate. One recording application plays both delegates, so its log
 * shows the order of calls across the two. Edits are answered from scripted results, which a test
 * stores in app->results before it clicks the button. Mode changes and edits may finish on the
 * main queue, so a test checks the state before draining for what must happen at once and after
 * draining for what may wait. The modes appear as numbers: 0 traditional, 1 keyframes, 2 moments,
 * 3 trim and 4 easing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Timeline/KeyframeScrubber.h"
#include "TimelineScript.h"
#include "platform/dispatch/DispatchQueue.h"

using namespace timeline_test;
using platform::Rect;
using Change = KeyframingChangeType;

namespace {

// Starts every test in mode 0 with a laid-out 30 second clip, where percent 0.5 is 15 seconds.
class ScrubberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scrubber = KeyframeScrubber::create(Rect{0, 0, {1280, 108}});
    // The same recorder is set as both delegates, which puts their calls in one log.
    scrubber->setScrubberDelegate(app);
    scrubber->setKeyframingDelegate(app);
    clip(30);
  }
  void TearDown() override { platform::DispatchQueue::drainMain(); }
  void clip(double seconds) {
    scrubber->setDuration(Time::makeWithSeconds(seconds, 600));
    scrubber->layoutSubtreeIfNeeded();
  }
  // Enters mode 1 and waits for the change to finish. The log is cleared last, so a test sees just
  // its own calls and not those of the switch.
  void keyframing() {
    scrubber->enableKeyframeMode(true);
    platform::DispatchQueue::drainMain();
    app->log.clear();
  }
  // Waits until the mode change is complete. Tests that look at the middle of a change call
  // setMode themselves.
  void mode(uint64_t m) {
    scrubber->setMode(m, nullptr);
    platform::DispatchQueue::drainMain();
  }
  KeyframeScrubberScrollView& strip() { return *scrubber->scrollView(); }
  const std::string& label() { return scrubber->currentTimeLabel()->stringValue(); }
  bool logged(const std::string& entry) { return std::find(app->log.begin(), app->log.end(), entry) != app->log.end(); }

  std::shared_ptr<KeyframeScrubber> scrubber;
  std::shared_ptr<RecordingApplication> app = std::make_shared<RecordingApplication>();
};

TEST_F(ScrubberTest, TheSameModeCallsTheCompletionAtOnce) {
  bool done = false;
  // Mode 0 is already current, so there is nothing to animate and the completion must not wait for
  // the main queue.
  scrubber->setMode(0, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(scrubber->traditionalHeightConstraint()->isActive());
}

TEST_F(ScrubberTest, ModesSwapTheStripHeightAndTheButton) {
  keyframing();
  EXPECT_EQ(scrubber->currentScrubberMode(), 1u);
  // The two height constraints are alternatives, so switching one on has to go with switching the
  // other off.
  EXPECT_TRUE(scrubber->expandedHeightConstraint()->isActive());
  EXPECT_FALSE(scrubber->traditionalHeightConstraint()->isActive());
  EXPECT_FALSE(scrubber->centerLineButton()->isHidden());
  EXPECT_EQ(strip().activeModeConstraints, strip().keyframeModeConstraints);
  mode(4);
  EXPECT_TRUE(scrubber->centerLineButton()->isHidden());
  EXPECT_EQ(strip().activeModeConstraints, strip().easingEditModeConstraints);
  mode(0);
  EXPECT_TRUE(scrubber->traditionalHeightConstraint()->isActive());
  EXPECT_TRUE(scrubber->centerLineButton()->isHidden());
}

TEST_F(ScrubberTest, LeavingTrimWithAnIncompleteTrimClearsTheStateAtOnceAndTheViewAfterTheAnimation) {
  keyframing();
  mode(3);
  scrubber->setPercent(0.5);
  // One point alone leaves the trim incomplete, and such a trim doesn't survive leaving mode 3.
  scrubber->addTrimPoint();
  ASSERT_TRUE(strip().startTrimElement);
  scrubber->setMode(1, nullptr);
  // Before the queue is drained the offset is already back at -1, but the handle is still there to
  // be animated away.
  EXPECT_EQ(strip().trimStartOffset(), -1);
  EXPECT_TRUE(strip().startTrimElement);
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(strip().startTrimElement);
}

TEST_F(ScrubberTest, LeavingTrimWithACompleteTrimKeepsIt) {
  keyframing();
  mode(3);
  scrubber->setTrimRange(TimeRange::fromTimeToTime(Time::make(10, 1), Time::make(20, 1)));
  platform::DispatchQueue::drainMain();
  mode(1);
  EXPECT_TRUE(scrubber->trimIsActive());
  EXPECT_TRUE(strip().startTrimElement);
  // The trim is kept, but outside mode 3 it is no longer applied to the scroll area.
  EXPECT_FALSE(strip().dragClipView()->trimSectionApplied());
}

TEST_F(ScrubberTest, EnteringTrimWithACompleteTrimScrollsInsideFirst) {
  keyframing();
  scrubber->setTrimRange(TimeRange::fromTimeToTime(Time::make(10, 1), Time::make(20, 1)));
  platform::DispatchQueue::drainMain();
  // 0.9 is 27 seconds, outside the 10 to 20 second trim, so entering trim mode needs a scroll
  // first.
  strip().setPercent(0.9, nullptr);
  app->log.clear();
  bool done = false;
  scrubber->setMode(3, [&] { done = true; });
  // Label and button are hidden for the length of the scroll. The drag has been announced as
  // started, but neither its end nor the completion has come yet.
  EXPECT_EQ(scrubber->currentTimeLabel()->alphaValue(), 0);
  EXPECT_TRUE(scrubber->centerLineButton()->isHidden());
  EXPECT_EQ(app->log, (std::vector<std::string>{"startingDrag"}));
  EXPECT_FALSE(done);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(done);
  // The line stops a hundredth of the clip inside the nearer end: 20 / 30 - 0.01, about 0.657.
  EXPECT_NEAR(strip().currentPercent(), 20.0 / 30 - 0.01, 1e-6);
  EXPECT_TRUE(strip().startTrimElement->elementView()->isEnabled());
  EXPECT_EQ(strip().startTrimElement->view()->alphaValue(), 1);
}

TEST_F(ScrubberTest, TimeLabelsShowWholeMinutes) {
  scrubber->updateCurrentTimeLabelForSeconds(65, 0);
  EXPECT_EQ(label(), "01:05");
  scrubber->updateCurrentTimeLabelForSeconds(3725, 0);
  EXPECT_EQ(label(), "62:05");
  // The application gets current time and total as one string. The second argument is the total,
  // here 0.
  EXPECT_EQ(app->timeStrings.back(), "62:05/00:00");
}

TEST_F(ScrubberTest, WithACompleteTrimTheLabelCountsFromTheTrimStart) {
  // With 100 seconds a percent reads directly as a time: 0.4 is 40 seconds, which is 20 after the
  // trim start.
  clip(100);
  keyframing();
  scrubber->setTrimRange(TimeRange::fromTimeToTime(Time::make(20, 1), Time::make(60, 1)));
  platform::DispatchQueue::drainMain();
  struct Case {
    double percent;
    std::string text;
    // The centre offset expected with each text: -1 while the dashes are shown, 0 with a time.
    double centreY;
  } cases[] = {{0.4, "00:20", 0}, {0.6000005, "00:40", 0}, {0.61, "--:--", -1},
               {0.1999995, "00:00", 0}, {0.19, "--:--", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    scrubber->setTimeForPercent(c.percent);
    EXPECT_EQ(label(), c.text);
    // The second half is the length of the trim, 60 - 20 seconds, and not of the clip.
    EXPECT_EQ(app->timeStrings.back(), c.text + "/00:40");
    EXPECT_EQ(scrubber->currentTimeLabelCenterYConstraint()->constant(), c.centreY);
  }
  // In trim mode the label counts the whole clip.
  mode(3);
  scrubber->setTimeForPercent(0.4);
  EXPECT_EQ(label(), "00:40");
}

TEST_F(ScrubberTest, TheTimeStringGoesToWhicheverDelegateIsSetNow) {
  scrubber->updateCurrentTimeLabelForSeconds(1, 2);
  auto other = std::make_shared<RecordingApplication>();
  scrubber->setScrubberDelegate(other);
  scrubber->updateCurrentTimeLabelForSeconds(3, 4);
  // The exact comparison also shows that the earlier string, sent while the first delegate was
  // set, doesn't reach the new one.
  EXPECT_EQ(other->timeStrings, (std::vector<std::string>{"00:03/00:04"}));
}

TEST_F(ScrubberTest, APercentEqualToTheCurrentOneStillCompletes) {
  scrubber->setPercent(0.5);
  int done = 0;
  // The position doesn't change, but a caller may be waiting for the completion, so it has to run
  // all the same.
  scrubber->setPercent(0.5, [&] { ++done; });
  EXPECT_EQ(done, 1);
  // NaN is refused as a position yet still completes, and the strip stays at 0.5.
  scrubber->setPercent(std::numeric_limits<double>::quiet_NaN(), [&] { ++done; });
  EXPECT_EQ(done, 2);
  EXPECT_EQ(strip().internalPercent(), 0.5);
  done = 1;
  keyframing();
  // In keyframe mode the completion may come through the main queue. The count must rise by
  // exactly one, and the button must be usable afterwards.
  scrubber->setPercent(0.25, [&] { ++done; });
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(done, 2);
  EXPECT_TRUE(scrubber->centerLineButton()->isEnabled());
}

TEST_F(ScrubberTest, AKeyframeClickIsBracketedByModeChangesAndShowsTheDeleteLook) {
  keyframing();
  scrubber->setPercent(0.5);
  // The answer has to be in place before the click, because the click is what asks for the edit.
  app->results = {Script().keyframe(Change::Added, 1, 15).build()};
  scrubber->centerButtonClicked();
  platform::DispatchQueue::drainMain();
  // The NO before the edit and the YES after it bracket the time during which the mode may not be
  // changed.
  EXPECT_EQ(app->log, (std::vector<std::string>{"modeChange:NO", "addKeyframe", "modeChange:YES"}));
  EXPECT_EQ(app->times.at(0), Time::make(15, 1));
  // A keyframe now lies under the line, so the next click would act on it instead of adding
  // another.
  EXPECT_TRUE(scrubber->centerLineButton()->editModeEnabled());

  // Without the edit look allowed, an added keyframe leaves the plain look.
  scrubber->enableShowEditMode(false);
  // Takes off the look left by the first keyframe, so that the check below sees what the second
  // click does.
  scrubber->centerLineButton()->enableEditMode(false);
  scrubber->setPercent(0.75);
  app->results = {Script().keyframe(Change::Added, 2, 22.5).build()};
  scrubber->centerButtonClicked();
  EXPECT_FALSE(scrubber->centerLineButton()->editModeEnabled());
}

TEST_F(ScrubberTest, AKeyframeUnderTheLineEntersAndCancelsKeyframeEditing) {
  keyframing();
  scrubber->setPercent(0.5);
  app->results = {Script().keyframe(Change::Added, 1, 15).build()};
  scrubber->centerButtonClicked();
  platform::DispatchQueue::drainMain();
  app->log.clear();
  // The second click finds the keyframe under the line and enters editing, with scrolling off so
  // the line stays on it.
  scrubber->centerButtonClicked();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(app->log.front(), "modeChange:NO");
  EXPECT_EQ(app->log.back(), "keyframeEdit:YES");
  EXPECT_TRUE(scrubber->centerLineButton()->isCurrentlyEditing());
  EXPECT_FALSE(strip().scrollEnabled());
  app->log.clear();
  scrubber->centerButtonClicked();
  // Cancelling is complete before the click returns. Mode changes are allowed again, and then the
  // end of editing is reported.
  EXPECT_EQ(app->log, (std::vector<std::string>{"modeChange:NO", "modeChange:YES", "keyframeEdit:NO"}));
  EXPECT_FALSE(scrubber->centerLineButton()->isCurrentlyEditing());
  EXPECT_TRUE(strip().scrollEnabled());
}

TEST_F(ScrubberTest, AMomentClickAddsThreeSecondsAtTheCurrentTimeAndAnEditClickDeletesIt) {
  keyframing();
  mode(2);
  scrubber->setPercent(0.2);
  // 0.2 of 30 seconds is 6. The scripted answer also moves the end to 33, as the clip grows by the
  // 3 seconds inserted.
  app->results = {Script().moment(Change::Added, 1, 6, 3).endTime(33).build()};
  scrubber->centerButtonClicked();
  EXPECT_EQ(app->log, (std::vector<std::string>{"modeChange:NO", "addMoment", "momentInsert:YES"}));
  // The button stays disabled while the insertion is running, so a second click can't start
  // another edit. The closing YES comes after the drain.
  EXPECT_FALSE(scrubber->centerLineButton()->isEnabled());
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(app->ranges.at(0), TimeRange::make(Time::make(6, 1), Time::make(3, 1)));
  EXPECT_EQ(app->log.back(), "modeChange:YES");
  EXPECT_TRUE(scrubber->centerLineButton()->isEnabled());

  // Looks at what is under the line and switches the button to its delete look, which makes the
  // next click delete the moment.
  scrubber->editCheck();
  ASSERT_TRUE(scrubber->centerLineButton()->editModeEnabled());
  app->log.clear();
  app->results = {Script().moment(Change::Deleted, 1, 0, 0).endTime(30).build()};
  scrubber->centerButtonClicked();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(app->log.at(1), "deleteMoment");
  EXPECT_EQ(app->log.back(), "modeChange:YES");
  EXPECT_FALSE(scrubber->centerLineButton()->editModeEnabled());
  EXPECT_TRUE(strip().moments().empty());
}

TEST_F(ScrubberTest, DeletingWithNothingUnderTheLineAsksNoBackEnd) {
  keyframing();
  mode(2);
  // Forces the delete look with no moment on the strip, a state in which the click has nothing to
  // delete.
  scrubber->centerLineButton()->enableEditMode(true);
  app->log.clear();
  scrubber->centerButtonClicked();
  platform::DispatchQueue::drainMain();
  // Even with no edit made, the YES must follow the NO, or mode changes would stay blocked.
  EXPECT_EQ(app->log, (std::vector<std::string>{"modeChange:NO", "modeChange:YES"}));
}

TEST_F(ScrubberTest, ATrimClickPlacesAPoint) {
  keyframing();
  mode(3);
  app->log.clear();
  scrubber->centerButtonClicked();
  // A trim point needs no answer from the keyframing delegate, so both mode reports are there
  // without a drain.
  EXPECT_EQ(app->log, (std::vector<std::string>{"modeChange:NO", "modeChange:YES"}));
  EXPECT_EQ(app->trimStarts.size(), 1u);
  EXPECT_TRUE(scrubber->centerLineButton()->editModeEnabled());
}

TEST_F(ScrubberTest, WithoutAKeyframingDelegateEditsAnswerError109) {
  scrubber->setKeyframingDelegate({});
  const auto result = scrubber->addKeyframeAtTime(Time::make(1, 1));
  ASSERT_TRUE(result && result->error());
  EXPECT_EQ(result->error()->domain(), "KeyframeScrubber");
  // With nobody to carry out an edit, adding or deleting answers a result that holds an error,
  // while updateKeyframe and setCurrentEasingForAll answer false.
  EXPECT_EQ(result->error()->code(), 109);
  EXPECT_EQ(result->error()->localizedDescription(), "No keyframingDelegate.");
  EXPECT_FALSE(scrubber->updateKeyframe(keyframeAt(1, 1)));
  EXPECT_TRUE(scrubber->deleteMoment(momentAt(1, 1, 1))->error());
  EXPECT_FALSE(scrubber->setCurrentEasingForAll(3));
}

TEST_F(ScrubberTest, EasingChangesAreReportedOnlyInKeyframeAndEasingModesAndOnlyWhenTheyChange) {
  auto state = std::make_shared<CocoaKeyframingState>();
  state->addKeyframe(keyframeAt(1, 5, 0, 2, 3, true, 90));
  state->addKeyframe(keyframeAt(2, 15, 1, 0, 6));
  scrubber->enableKeyframeMode(true, state, nullptr);
  platform::DispatchQueue::drainMain();
  // 10 seconds lies between the keyframes at 5 and 15. The easing and shutter angle of that
  // transition come from the keyframe at its left, the one with key 1.
  scrubber->setPercent(10.0 / 30);
  platform::DispatchQueue::drainMain();
  mode(1);
  EXPECT_TRUE(scrubber->easingTransitionEditable());
  EXPECT_EQ(scrubber->easingTransitionEasing(), 3u);
  EXPECT_EQ(scrubber->transitionMotionBlurShutterAngle(), 90.0f);

  // Nothing changed: nothing reported.
  app->easingStates.clear();
  scrubber->easingEditCheck();
  EXPECT_TRUE(app->easingStates.empty());
  // The easing changed: one report, with the keyframe's key.
  strip().keyframes().at(1)->keyframe()->setEasing(4);
  scrubber->easingEditCheck();
  ASSERT_EQ(app->easingStates.size(), 1u);
  EXPECT_EQ(app->easingStates[0].easing, 4u);
  EXPECT_EQ(app->easingStates[0].keyframeKey, 1u);
  // Outside modes 1 and 4 no check runs.
  mode(2);
  app->easingStates.clear();
  strip().keyframes().at(1)->keyframe()->setEasing(5);
  scrubber->easingEditCheck();
  EXPECT_TRUE(app->easingStates.empty());
  mode(1);
  // Drops anything reported on the way back into mode 1, before the test turns to the
  // application's answers.
  app->easingStates.clear();

  // A NO from the application leaves the keyframe as it was.
  app->answer = false;
  EXPECT_FALSE(scrubber->setCurrentEasing(9));
  EXPECT_EQ(scrubber->currentEasing(), 5u);
  app->answer = true;
  EXPECT_TRUE(scrubber->setCurrentEasing(9));
  EXPECT_EQ(scrubber->currentEasing(), 9u);
}

TEST_F(ScrubberTest, SwitchingKeyframingOnAgainOnlyCompletes) {
  scrubber->enableKeyframeMode(true);
  EXPECT_TRUE(logged("clearAll"));
  int done = 0;
  // Keyframing is already on, so the existing state is kept and the completion runs once before
  // the call returns.
  scrubber->enableKeyframeMode(true, nullptr, [&] { ++done; });
  EXPECT_EQ(done, 1);
}

TEST_F(ScrubberTest, ReviewModeHidesTheButtonAndRestoresIt) {
  keyframing();
  scrubber->enableReviewMode(true);
  // Review mode both hides and disables the button, and leaving it must undo both.
  EXPECT_TRUE(scrubber->centerLineButton()->isHidden());
  EXPECT_FALSE(scrubber->centerLineButton()->isEnabled());
  scrubber->enableReviewMode(false);
  EXPECT_FALSE(scrubber->centerLineButton()->isHidden());
  EXPECT_TRUE(scrubber->centerLineButton()->isEnabled());
}

TEST_F(ScrubberTest, ADisabledScrubberTakesNoClickAndEmptyPartsFallThrough) {
  keyframing();
  const platform::Rect button = scrubber->centerLineButton()->frame();
  // The middle of the button is a point that takes clicks while the scrubber is enabled, so a null
  // answer there comes from disabling it.
  const platform::Point centre{button.x + button.size.width / 2, button.y + button.size.height / 2};
  EXPECT_NE(scrubber->hitTest(centre), nullptr);
  scrubber->setEnabled(false);
  EXPECT_EQ(scrubber->hitTest(centre), nullptr);
  scrubber->setEnabled(true);
  // The hit belongs to a view inside the scrubber and not to the scrubber itself.
  EXPECT_NE(scrubber->hitTest(centre), scrubber.get());
}

TEST_F(ScrubberTest, TrimHandleNotificationsReachTheApplication) {
  scrubber->trimHandleGrabbedforTrimPosition(true);
  EXPECT_TRUE(scrubber->userGrabbingStartTrimHandle());
  // Set by hand to stand for a drag under way. The release must clear this flag as well as the
  // grab flag.
  scrubber->setTrimHandleDraggingStarted(true);
  scrubber->trimHandleReleasedforTrimPosition(true);
  EXPECT_FALSE(scrubber->userGrabbingStartTrimHandle());
  EXPECT_FALSE(scrubber->trimHandleDraggingStarted());
  // The end of the drag is reported after the release of the handle.
  EXPECT_EQ(app->log, (std::vector<std::string>{"grab:start", "release:start", "endingDrag"}));
}

}  // namespace
