/*
 * Checks trimming on the strip: placing two points in either order, setting a range directly,
 * dragging the handles and clearing the trim. Offsets are strip points at 40 per second unless a
 * test changes the duration, so one second, the shortest trim allowed, is 40 points. Trim changes
 * are read from the recording application, and drag, scrub and reset callbacks from the recording
 * scrub delegate. Handles and scrolls can finish through the main queue, which is why several
 * tests drain it before they look at the result.
 */
#include <gtest/gtest.h>

#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "OmniraKit/Timeline/PaddedElementView.h"
#include "TimelineScript.h"
#include "platform/dispatch/DispatchQueue.h"

using namespace timeline_test;
using platform::Rect;

namespace {

// Adds trim helpers to the shared strip fixture, which supplies the view and both recorders.
class TrimTest : public StripTest {
 protected:
  // A complete trim between two strip offsets in trim mode.
  void trimBetween(double start, double end) {
    // Trim mode has to be current before the points are placed, and the start has to be placed
    // before the end.
    view->setCurrentMode(3);
    view->startTrimWithOffset(start, nullptr);
    view->endTrimWithOffset(end, false, nullptr);
  }
  double drag(const ElementNodePtr& node, double delta) {
    // The node must have an ElementView as its view, since the cast is unchecked. The result is
    // the movement really applied, which can be smaller than delta.
    auto& handle = static_cast<ElementView&>(*node->view());
    return view->userDraggedViewForNode(handle, *node, delta, platform::MouseEvent{});
  }
  // Counts the handles by type among the direct subviews of the internal view, so a handle left
  // behind by an earlier trim shows up as a third one.
  size_t handlesInTree() const {
    size_t n = 0;
    for (const auto& v : view->internalView()->subviews())
      if (std::dynamic_pointer_cast<PaddedElementView>(v)) ++n;
    return n;
  }

};

TEST_F(TrimTest, ASecondPointLeftOfTheFirstSwapsSoTheStartIsTheLeftHandle) {
  view->setCurrentMode(3);
  view->setPercent(0.5, nullptr);
  std::vector<bool> placed;
  auto record = [&](bool p) { placed.push_back(p); };
  view->addTrimPointWithCompletion(record);
  // Kept to show that the first handle is reused: after the swap the same node serves as the end.
  const ElementNodePtr firstMade = view->startTrimElement;
  view->setPercent(0.25, nullptr);
  view->addTrimPointWithCompletion(record);
  platform::DispatchQueue::drainMain();

  EXPECT_EQ(view->trimStartOffset(), 300);
  EXPECT_EQ(view->trimEndOffset(), 600);
  EXPECT_EQ(view->endTrimElement, firstMade);
  EXPECT_EQ(view->startTrimElement->positionConstraint()->constant(), 300);
  ASSERT_EQ(app->trimStarts.size(), 1u);
  // The first point, at offset 600, is announced as 15 seconds before it is known to become the
  // end.
  EXPECT_EQ(app->trimStarts[0], Time::make(15, 1));
  ASSERT_EQ(app->trims.size(), 2u);
  // Once both points are down, start and end are reported in time order: offset 300 is 7.5
  // seconds, offset 600 is 15.
  EXPECT_EQ(app->trims[0].time, Time::makeWithSeconds(7.5, 600));
  EXPECT_TRUE(app->trims[0].start);
  EXPECT_EQ(app->trims[1].time, Time::make(15, 1));
  EXPECT_FALSE(app->trims[1].start);
  EXPECT_TRUE(view->bothTrimPointsDown());
  EXPECT_TRUE(view->dragClipView()->trimSectionApplied());

  // A third point places nothing.
  view->addTrimPointWithCompletion(record);
  EXPECT_EQ(placed, (std::vector<bool>{true, true, false}));
}

TEST_F(TrimTest, WhileTheSecondPointIsPendingTheBandFollowsTheCentreLine) {
  view->setCurrentMode(3);
  view->setPercent(0.5, nullptr);
  view->addTrimPointWithCompletion(nullptr);
  view->setPercent(0.25, nullptr);
  // The band runs from the line at offset 300 to the placed point at 600. Its frame is in document
  // coordinates, so x is 300 plus the 40 points of padding.
  EXPECT_EQ(view->trimCenterView->frame().x, 340);
  EXPECT_EQ(view->trimCenterView->frame().size.width, 300);
  EXPECT_EQ(view->internalView()->activeLeftConstant(), 300);
  EXPECT_EQ(view->internalView()->activeRightConstant(), 600);
  EXPECT_EQ(view->currentClipSectionWidth(), 300);
  EXPECT_TRUE(view->trimLengthLongEnough());
  // 0.49 of 1200 is 588, and 600 - 588 leaves 12 points where 40 are needed.
  view->setPercent(0.49, nullptr);  // 12 points: less than a second
  EXPECT_FALSE(view->trimLengthLongEnough());
}

TEST_F(TrimTest, ARangeSetInKeyframeModeIsShownFadedWithDisabledHandlesAndDoesNotLimitScrolling) {
  view->setCurrentMode(1);
  view->setTrimRange(TimeRange::fromTimeToTime(Time::make(5, 1), Time::make(10, 1)));
  platform::DispatchQueue::drainMain();
  ASSERT_TRUE(view->startTrimElement && view->endTrimElement);
  for (const auto& node : {view->startTrimElement, view->endTrimElement}) {
    // The handles exist but stay invisible and disabled outside trim mode, while the active
    // section still follows the range: 5 and 10 seconds are offsets 200 and 400.
    EXPECT_EQ(node->view()->alphaValue(), 0);
    EXPECT_FALSE(node->elementView()->isEnabled());
  }
  EXPECT_EQ(view->topTrimView->alphaValue(), 0);
  EXPECT_EQ(view->middleTrimView->alphaValue(), 0);
  EXPECT_FALSE(view->dragClipView()->trimSectionApplied());
  EXPECT_EQ(view->internalView()->activeLeftConstant(), 200);
  EXPECT_EQ(view->internalView()->activeRightConstant(), 400);
  EXPECT_EQ(view->activeTrimRange(), TimeRange::fromTimeToTime(Time::make(5, 1), Time::make(10, 1)));
}

TEST_F(TrimTest, ASecondRangeReplacesTheFirstWithOneSetOfHandles) {
  view->setTrimRange(TimeRange::fromTimeToTime(Time::make(5, 1), Time::make(10, 1)));
  // The constraint count of a single range is the measure. If the second range added its
  // constraints without dropping the old ones, the count would grow.
  const auto oneRange = view->trimUIConstraints.size();
  const auto oldStart = view->startTrimElement;
  view->setTrimRange(TimeRange::fromTimeToTime(Time::make(12, 1), Time::make(20, 1)));
  platform::DispatchQueue::drainMain();

  EXPECT_EQ(handlesInTree(), 2u);
  EXPECT_EQ(view->trimUIConstraints.size(), oneRange);
  // A constraint still active on the old handle would keep taking part in layout after the handle
  // was replaced.
  EXPECT_FALSE(oldStart->positionConstraint()->isActive());
  EXPECT_EQ(view->trimStartOffset(), 480);
  EXPECT_EQ(view->trimEndOffset(), 800);
}

TEST_F(TrimTest, ClearingWithoutNotificationStillSendsTrimReset) {
  trimBetween(100, 200);
  app->trims.clear();
  // The flag governs the trim reports to the application. The reset callback to the scrub delegate
  // goes out either way.
  view->clearTrimWithTrimNotification(false);
  EXPECT_TRUE(app->trims.empty());
  EXPECT_EQ(scrub->log.back(), "trimReset");
  EXPECT_FALSE(view->startTrimElement);
  // -1 marks a trim point that isn't set. Zero couldn't serve, as it is a valid position.
  EXPECT_EQ(view->trimStartPercent(), -1);
  EXPECT_FALSE(view->activeTrimRange().isValid());

  trimBetween(100, 200);
  app->trims.clear();
  view->clearTrimWithTrimNotification(true);
  ASSERT_EQ(app->trims.size(), 2u);
  // A cleared trim is reported as two changes with invalid times, first the start and then the
  // end.
  EXPECT_FALSE(app->trims[0].time.isValid());
  EXPECT_TRUE(app->trims[0].start);
  EXPECT_FALSE(app->trims[1].start);
}

TEST_F(TrimTest, InvalidRangesAreIgnored) {
  view->setTrimRange(TimeRange::invalid());
  // A range with a valid length but an invalid start has to be refused too.
  view->setTrimRange(TimeRange::make(Time::invalid(), Time::make(3, 1)));
  EXPECT_FALSE(view->startTrimElement);
  EXPECT_TRUE(app->trims.empty());
}

// One drag of one handle. The field applied is the movement after limiting and finalPosition is
// where the handle ends up, both in strip points.
struct HandleDrag {
  double start, end;
  bool dragStart;
  double delta;
  double applied, finalPosition;
};

TEST_F(TrimTest, HandleDragsKeepOneSecondApartAndStayOnTheStrip) {
  const HandleDrag cases[] = {
      {100, 200, true, 80, 60, 160},     // the start stops a second before the end
      {30, 200, true, -50, -30, 0},      // the start stops at the strip's start
      {1000, 1190, false, 40, 10, 1200}, // the end stops at the strip's end
      {100, 200, false, -80, -60, 140},  // the end stops a second after the start
  };
  for (const HandleDrag& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " by " << c.delta);
    // Without this the points of the previous case would still be down, and a third point places
    // nothing.
    view->clearTrimWithTrimNotification(false);
    trimBetween(c.start, c.end);
    // Placing the trim has already sent reports, so they are dropped to leave the one made by the
    // drag.
    app->trims.clear();
    const ElementNodePtr& node = c.dragStart ? view->startTrimElement : view->endTrimElement;
    EXPECT_EQ(drag(node, c.delta), c.applied);
    EXPECT_EQ(node->positionConstraint()->constant(), c.finalPosition);
    EXPECT_EQ(c.dragStart ? view->trimStartOffset() : view->trimEndOffset(), c.finalPosition);
    ASSERT_EQ(app->trims.size(), 1u);
    EXPECT_EQ(app->trims[0].start, c.dragStart);
    EXPECT_TRUE(app->trims[0].drag);
    EXPECT_EQ(app->trims[0].time, view->timeForElementOffset(c.finalPosition));
  }
}

TEST_F(TrimTest, DraggingTheStartPastTheCentreLinePushesTheScrollPositionAlongButNotBack) {
  trimBetween(100, 600);
  view->setPercent(0.1, nullptr);  // offset 120
  drag(view->startTrimElement, 100);
  // The start moves from 100 to 200, past the line at 120, so the scroll position is pushed to 200
  // as well. Moving the start back to 150 leaves the line at 200, which is still inside the trim.
  EXPECT_NEAR(view->internalPercent(), 200.0 / 1200, 1e-9);
  drag(view->startTrimElement, -50);
  EXPECT_NEAR(view->internalPercent(), 200.0 / 1200, 1e-9);
  // The trim now runs from 150 to 600: 450 points or 11.25 seconds, shown without the fraction.
  EXPECT_EQ(view->trimDurationLabel->stringValue(), "00:11");
}

TEST_F(TrimTest, GrabsAndReleasesNameTheHandleWhicheverWasPlacedFirst) {
  view->setCurrentMode(3);
  // The point placed first is the later one, so the handles swap roles and the names must follow
  // the roles, not the order of placing.
  view->startTrimWithOffset(600, nullptr);
  view->endTrimWithOffset(300, false, nullptr);
  auto& start = static_cast<ElementView&>(*view->startTrimElement->view());
  auto& end = static_cast<ElementView&>(*view->endTrimElement->view());
  view->userGrabbedViewForNode(start, *view->startTrimElement);
  view->userReleasedViewForNode(end, *view->endTrimElement);
  EXPECT_EQ(app->log, (std::vector<std::string>{"grab:start", "release:end"}));
}

TEST_F(TrimTest, TrimTimeLabelsShowWholeMinutes) {
  trimBetween(100, 200);
  view->updateTrimTimeLabelStartForTime(true, Time::makeWithSeconds(59.9, 600));
  // 59.9 is cut down to 59, not rounded up to a minute.
  EXPECT_EQ(view->startTrimTimeLabel->stringValue(), "00:59");
  view->updateTrimTimeLabelStartForTime(false, Time::make(3725, 1));
  // There is no hours field: 3725 seconds are 62 minutes and 5 seconds.
  EXPECT_EQ(view->endTrimTimeLabel->stringValue(), "62:05");
}

TEST_F(TrimTest, AtEndOfScrubberAllowsAHundredthOfASecond) {
  view->setDuration(Time::make(10, 1));
  view->layoutSubtreeIfNeeded();
  // On a 10 second clip 0.9995 leaves 0.005 seconds to the end, within the hundredth allowed,
  // while 0.998 leaves 0.02.
  view->setPercent(0.9995, nullptr);
  EXPECT_TRUE(view->atEndOfScrubber());
  view->setPercent(0.998, nullptr);
  EXPECT_FALSE(view->atEndOfScrubber());
}

TEST_F(TrimTest, ScrollInsideTrimMovesAHundredthOfTheClipInsideTheRange) {
  trimBetween(240, 720);  // 0.2 to 0.6
  // The range must be unlocked first, so that setPercent can put the line at 0.1 and 0.7, outside
  // 0.2 to 0.6.
  view->unlockTrimConstraintsForKeyframingEdit();
  struct Case {
    double from, to;
    // From the left the target is 0.2 + 0.01, from the right 0.6 - 0.01. A line already inside
    // stays where it is.
    bool scrolls;
  } cases[] = {{0.1, 0.21, true}, {0.7, 0.59, true}, {0.4, 0.4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    view->setPercent(c.from, nullptr);
    scrub->log.clear();
    bool done = false;
    view->scrollInsideTrimWithCompletion([&] { done = true; });
    // When no scroll is needed the completion runs before the call returns. Otherwise it waits for
    // the main queue.
    EXPECT_EQ(done, !c.scrolls);
    platform::DispatchQueue::drainMain();
    EXPECT_TRUE(done);
    EXPECT_NEAR(view->currentPercent(), c.to, 1e-6);
    if (c.scrolls) {
      EXPECT_EQ(scrub->log, (std::vector<std::string>{"startingDrag", "scrubbed", "endingDrag"}));
    } else {
      EXPECT_TRUE(scrub->log.empty());
    }
  }
}

}  // namespace
