/*
 * Checks how the scroll view converts between time, percent and strip offset, how it lays the
 * strip out, and which scrolls it reports to its delegate. The fixture builds a 1280 by 108 view
 * with a recording delegate. Loading the 30 second clip gives 40 points per second and a 1200
 * point strip, and most expected numbers follow from that. Layout runs right after the duration is
 * set, because the tests then read frames, insets and scroll positions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "platform/dispatch/DispatchQueue.h"

using platform::Rect;
using Time = platform::media::Time;

namespace {

// Starts and ends share one log so their order can be compared. Percents are kept apart so a test
// can count the reports.
struct RecordingScrub : ScrubberScrollViewDelegate {
  void startingDrag() override { log.push_back("start"); }
  void endingDrag() override { log.push_back("end"); }
  void userScrubbedToPercent(double percent) override { percents.push_back(percent); }
  void updateCurrentPercentLabel() override {}
  void enableEditMode(bool) override {}
  void trimReset() override {}
  void trimFinished() override {}
  void momentInsert(bool) override {}
  std::vector<std::string> log;
  std::vector<double> percents;
};

class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = KeyframeScrubberScrollView::create(Rect{0, 0, {1280, 108}});
    view->setScrubberScrollViewDelegate(scrub);
  }
  // Runs whatever is still queued on the main queue, so work left by one test can't run during the
  // next.
  void TearDown() override { platform::DispatchQueue::drainMain(); }
  void thirtySecondClip() {
    view->setDuration(Time::make(30 * 600, 600));
    view->layoutSubtreeIfNeeded();
  }

  std::shared_ptr<KeyframeScrubberScrollView> view;
  std::shared_ptr<RecordingScrub> scrub = std::make_shared<RecordingScrub>();
};

TEST_F(ScrollViewTest, TimeOfWidthTakesTheDurationsTimescaleOnceThereIsOne) {
  EXPECT_EQ(view->timeOfWidth(60).timescale(), 100000);
  // At 40 points per second, 60 points are 1.5 seconds: 150000/100000 before there is a duration,
  // 900/600 after.
  EXPECT_EQ(view->timeOfWidth(60), Time::make(150000, 100000));
  thirtySecondClip();
  EXPECT_EQ(view->timeOfWidth(60).timescale(), 600);
  EXPECT_EQ(view->timeOfWidth(60), Time::make(900, 600));
}

TEST_F(ScrollViewTest, AThirtySecondClipIsA1200PointStripInA1280PointDocument) {
  thirtySecondClip();
  EXPECT_EQ(view->currentWidth(), 1200);
  // The document is 80 points wider than the strip, 40 on either side, so strip offset 0 lies at
  // document x 40.
  EXPECT_EQ(view->widthConstraint()->constant(), 1280);
  EXPECT_EQ(view->internalView()->frame().size.width, 1280);
  EXPECT_EQ(view->initialDuration(), Time::make(18000, 600));
  EXPECT_EQ(view->elementOffsetForPercent(0.25), 300);
  EXPECT_EQ(view->percentForElementOffset(300), 0.25);
  EXPECT_EQ(view->timeForPercent(0.5), Time::make(9000, 600));
  EXPECT_DOUBLE_EQ(view->percentForTime(Time::make(6, 1)), 0.2);
}

TEST_F(ScrollViewTest, SetDurationIgnoresAnInvalidTimeAndTheDurationItHolds) {
  view->setDuration(Time::invalid());
  EXPECT_EQ(view->widthConstraint()->constant(), 800);
  EXPECT_FALSE(view->getDurationTime().isValid());
  thirtySecondClip();
  view->widthConstraint()->setConstant(999);  // a second set of the same length must not touch it
  // 30/1 is the same time as the 18000/600 already held, so the call changes nothing and the
  // timescale stays 600.
  view->setDuration(Time::make(30, 1));
  EXPECT_EQ(view->widthConstraint()->constant(), 999);
  EXPECT_EQ(view->initialDuration().timescale(), 600);
}

TEST_F(ScrollViewTest, BeforeADurationEveryMappingIsFinite) {
  EXPECT_EQ(view->widthOfTime(Time::invalid()), 0);
  EXPECT_EQ(view->scrubberWidthForDuration(Time::invalid()), 0);
  // There is no duration or strip length to divide by yet, so these mappings must answer zero
  // instead of NaN or infinity.
  EXPECT_EQ(view->percentForElementOffset(120), 0);
  EXPECT_EQ(view->timeForPercent(0.5), Time::zero());
  EXPECT_EQ(view->percentForTime(Time::make(3, 1)), 0);
  EXPECT_EQ(view->timeForPercentAlt(0.5), Time::zero());
  EXPECT_TRUE(std::isfinite(view->currentPercent()));
  EXPECT_TRUE(std::isfinite(view->animationIndependentCurrentPercent()));
}

TEST_F(ScrollViewTest, LayoutInsetsPutEitherStripEndUnderTheCentre) {
  thirtySecondClip();
  // Half the view less the 40 points of padding: 640 - 40 = 600.
  EXPECT_EQ(view->dragClipView()->contentInsets(), (platform::EdgeInsets{0, 600, 0, 600}));
  view->setPercent(0, nullptr);
  EXPECT_EQ(view->dragClipView()->bounds().x, -600);  // strip offset 0 (document x 40) at x 640
  view->setPercent(1, nullptr);
  EXPECT_EQ(view->dragClipView()->bounds().x, 600);
  view->setFrame(Rect{0, 0, {1001, 108}});
  view->layoutSubtreeIfNeeded();
  // 1001 / 2 - 40 is 460.5, which is rounded up to 461. The percent survives the resize because
  // the scroll position is moved to suit the new insets.
  EXPECT_EQ(view->dragClipView()->contentInsets().left, 461);
  EXPECT_EQ(view->currentPercent(), 1);
}

TEST_F(ScrollViewTest, StripPatternPhaseRepeatsEveryHalfSecond) {
  struct Case {
    double offset, phase;
  } cases[] = {{0, 0}, {10, 0.5}, {20, 0}, {25, 0.25}, {39, 0.95}, {45, 0.25}};
  for (const auto& c : cases) EXPECT_NEAR(view->stripPatternPercentAtOffset(c.offset), c.phase, 1e-6) << c.offset;
}

TEST_F(ScrollViewTest, OnlyUserScrollsAndDragsReportPercents) {
  thirtySecondClip();
  view->setPercent(0.5, nullptr);  // programmatic: nothing reported
  EXPECT_TRUE(scrub->percents.empty());
  view->beginLiveScroll();
  view->scrollWheel({{}, -120, 0});
  view->endLiveScroll();
  ASSERT_EQ(scrub->percents.size(), 1u);
  // The wheel moves the strip from offset 600 to 720, and 720 / 1200 is 0.6.
  EXPECT_DOUBLE_EQ(scrub->percents[0], 0.6);
  view->dragClipView()->mouseDown({{640, 50}});
  view->dragClipView()->mouseDragged({{700, 50}});
  view->dragClipView()->mouseUp({{700, 50}});
  ASSERT_EQ(scrub->percents.size(), 2u);
  // Dragging 60 points to the right pulls the strip back from 720 to 660, and 660 / 1200 is 0.55.
  EXPECT_DOUBLE_EQ(scrub->percents[1], 0.55);
  EXPECT_EQ(scrub->log, (std::vector<std::string>{"start", "end", "start", "end"}));
}

TEST_F(ScrollViewTest, AnotherScrollViewsLiveScrollAndDisabledWheelsAreIgnored) {
  thirtySecondClip();
  auto other = KeyframeScrubberScrollView::create(Rect{0, 0, {1280, 108}});
  // Both views are alive at once, so this shows that a live scroll is matched to the view it
  // belongs to.
  other->beginLiveScroll();
  EXPECT_FALSE(view->currentlyScrolling());
  EXPECT_TRUE(scrub->log.empty());
  other->endLiveScroll();
  view->enableScrolling(false);
  const double before = view->dragClipView()->bounds().x;
  view->scrollWheel({{}, -120, 0});
  EXPECT_EQ(view->dragClipView()->bounds().x, before);
  EXPECT_FALSE(view->dragClipView()->scrollEnabled());
}

TEST_F(ScrollViewTest, HitTestNeverAnswersTheScrollViewAndAHiddenParentPassesEverything) {
  thirtySecondClip();
  auto parent = std::make_shared<platform::View>(Rect{0, 0, {1280, 108}});
  parent->addSubview(view);
  EXPECT_EQ(view->hitTest({640, 60}), view->dragClipView().get());  // the track
  EXPECT_EQ(view->hitTest({640, 100}), view->internalView()->stripClippingView().get());
  // y 500 lies below the 108 point high view.
  EXPECT_EQ(view->hitTest({640, 500}), nullptr);
  parent->setHidden(true);
  EXPECT_EQ(view->hitTest({640, 60}), nullptr);
}

}  // namespace
