/*
 * Checks how a clip view turns its scroll origin into a percent of the strip and back, and how
 * insets, trimming and mouse drags change that origin. The fixture nests a strip in a clip view in
 * a scroll view, so a position is the bounds origin plus the left inset of 60, and origins run
 * from -60 to 940 for the 1000 points. Two percents matter: the one read from the origin and the
 * held one, which a raw scroll leaves alone. Completions of animated changes wait in the main
 * queue, so a test has to drain it before it looks for them.
 */
#include <gtest/gtest.h>

#include "OmniraKit/Timeline/DraggableClipView.h"
#include "OmniraKit/Timeline/DraggingView.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/ScrollView.h"

using platform::EdgeInsets;
using platform::Rect;

namespace {

// Keeps the calls in the order they came, so that a test can check their sequence as well as their
// presence.
struct RecordingDelegate : DraggableClipViewDelegate {
  void dragViewClicked() override { log.push_back("clicked"); }
  void dragViewReleased() override { log.push_back("released"); }
  std::vector<std::string> log;
};

// A 1080-point document (a 1000-point strip) in a 200-point clip view with 60-point insets.
class ClipViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scroll = std::make_shared<platform::ScrollView>(Rect{0, 0, {200, 108}});
    clip = DraggableClipView::create(Rect{0, 0, {200, 108}});
    scroll->setContentView(clip);
    strip = DraggingView::create(Rect{0, 0, {1080, 108}});
    strip->layoutSubtreeIfNeeded();
    scroll->setDocumentView(strip);
    clip->setDraggingDelegate(delegate);
    clip->updateContentInsets({0, 60, 0, 60});
  }
  // The main queue outlives the fixture, so blocks still waiting are run here rather than in the
  // next test.
  void TearDown() override { platform::DispatchQueue::drainMain(); }

  std::shared_ptr<platform::ScrollView> scroll;
  std::shared_ptr<DraggableClipView> clip;
  std::shared_ptr<DraggingView> strip;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ClipViewTest, PercentOfThePositionIsClampedAndSnapsToTheEnd) {
  EXPECT_EQ(clip->documentWidth(), 1000);
  // Position 250 is origin 190 and reads 250 / 1000 = 0.25. 999.4 keeps its exact value while
  // 999.6 already counts as the end; -300 and 1400 lie off the strip and are held to 0 and 1.
  struct Case {
    double leftPlusOrigin, percent;
  } cases[] = {{0, 0}, {250, 0.25}, {999.4, 0.9994}, {999.6, 1}, {-300, 0}, {1400, 1}};
  for (const auto& c : cases) {
    clip->setBoundsOrigin({c.leftPlusOrigin - 60, 0});
    double width = 0;
    EXPECT_DOUBLE_EQ(clip->currentPercentAndWidth(&width), c.percent) << c.leftPlusOrigin;
    EXPECT_EQ(width, 1000);
    // Reading the percent also stores it as the held one. setBoundsOrigin alone does not, which
    // the animated case below depends on.
    EXPECT_DOUBLE_EQ(clip->internalPercent(), c.percent);
  }
}

TEST_F(ClipViewTest, SetPercentClampsAndScrollsAtOnceWithoutACompletion) {
  // The origin is held * 1000 - 60: 0.5 gives 440, 1.7 is held as 1 and gives 940, -0.2 is held as
  // 0 and gives -60.
  struct Case {
    double asked, held, originX;
  } cases[] = {{0.5, 0.5, 440}, {1.7, 1, 940}, {-0.2, 0, -60}};
  for (const auto& c : cases) {
    clip->setPercent(c.asked, nullptr);
    EXPECT_EQ(clip->internalPercent(), c.held) << c.asked;
    EXPECT_EQ(clip->bounds().x, c.originX) << c.asked;
  }
}

TEST_F(ClipViewTest, AnimatedPercentCompletesOnTheMainQueueAndTheHeldPercentCompletesAtOnce) {
  int completions = 0;
  clip->setPercent(0.25, [&] { ++completions; });
  EXPECT_EQ(clip->bounds().x, 190);
  EXPECT_EQ(completions, 0);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(completions, 1);
  // Moves the origin but not the held 0.25, so the next request finds its percent already held and
  // does not go back to 190.
  clip->setBoundsOrigin({0, 0});
  clip->setPercent(0.25, [&] { ++completions; });
  EXPECT_EQ(completions, 2);  // at once
  EXPECT_EQ(clip->bounds().x, 0);  // and no scroll
}

TEST(ClipViewWithoutDocument, PercentsReadZeroAndTheCompletionStillRuns) {
  auto clip = DraggableClipView::create(Rect{0, 0, {200, 50}});
  // A missing document counts as 0 points wide, and the strip's two 40-point margins are still
  // taken off.
  EXPECT_EQ(clip->documentWidth(), -80);
  EXPECT_EQ(clip->currentPercentAndWidth(nullptr), 0);
  bool completed = false;
  // Nothing can scroll, so the completion runs inside the call without a drain, and the 0.5 is not
  // held.
  clip->setPercent(0.5, [&] { completed = true; });
  EXPECT_TRUE(completed);
  EXPECT_EQ(clip->internalPercent(), 0);
}

TEST_F(ClipViewTest, SetOffsetBringsTheOffsetUnderTheCentreAndLeavesThePercent) {
  bool completed = false;
  clip->setOffset(300, [&] { completed = true; });
  // 300 less the left inset of 60; the held percent stays 0 although the position is now 300 of
  // 1000.
  EXPECT_EQ(clip->bounds().x, 240);
  EXPECT_EQ(clip->internalPercent(), 0);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(completed);
}

TEST_F(ClipViewTest, InsetChangesKeepThePercent) {
  clip->setPercent(0.5, nullptr);
  clip->updateContentInsets({0, 100, 0, 100});
  // Position 500 less the new inset of 100: the origin has to move for the percent to stay.
  EXPECT_EQ(clip->bounds().x, 400);
  EXPECT_DOUBLE_EQ(clip->currentPercentAndWidth(nullptr), 0.5);
}

TEST_F(ClipViewTest, TrimInsetsAreAddedOnceAndTheOriginalsRestored) {
  clip->setPercent(0.5, nullptr);
  // Negative insets shrink the scroll range: 60 - 200 = -140 on the left and 60 - 300 = -240 on
  // the right. Adding them twice would give -340 on the left.
  const EdgeInsets trim{0, -200, 0, -300};
  clip->setTrimModeOn(true, trim);
  clip->setTrimModeOn(true, trim);
  EXPECT_EQ(clip->originalInsetsDuringTrim(), (EdgeInsets{0, 60, 0, 60}));
  EXPECT_EQ(clip->contentInsets(), (EdgeInsets{0, -140, 0, -240}));
  EXPECT_DOUBLE_EQ(clip->currentPercentAndWidth(nullptr), 0.5);
  // Scrolling cannot leave the trim range: far left stops at the trim start.
  clip->setPercent(0, nullptr);
  // A left inset of -140 stops the origin at 140. With the original inset of 60 that is position
  // 200 of 1000, so the percent is measured from the original inset, not the trimmed one.
  EXPECT_DOUBLE_EQ(clip->currentPercentAndWidth(nullptr), 0.2);
  // Layout insets during the trim are saved as the originals.
  clip->updateContentInsets({0, 70, 0, 70});
  EXPECT_EQ(clip->contentInsets(), (EdgeInsets{0, -130, 0, -230}));
  clip->setTrimModeOn(false, {});
  EXPECT_EQ(clip->contentInsets(), (EdgeInsets{0, 70, 0, 70}));
  EXPECT_FALSE(clip->trimSectionApplied());
  clip->setTrimModeOn(false, {});
  EXPECT_EQ(clip->contentInsets(), (EdgeInsets{0, 70, 0, 70}));
}

TEST_F(ClipViewTest, DraggingTheStripMovesTheOppositeWayAndTellsTheDelegate) {
  clip->setPercent(0.5, nullptr);
  clip->mouseDown({{100, 50}});
  clip->mouseDragged({{60, 80}});
  EXPECT_EQ(clip->bounds().x, 480);  // dragged left: the time moves forward
  clip->mouseUp({{60, 80}});
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"clicked", "released"}));
  EXPECT_FALSE(clip->isMouseDown());
}

TEST_F(ClipViewTest, DisabledScrollingStartsNoDrag) {
  clip->setScrollEnabled(false);
  clip->mouseDown({{100, 50}});
  clip->mouseDragged({{60, 50}});
  clip->mouseUp({{60, 50}});
  EXPECT_TRUE(delegate->log.empty());
  EXPECT_FALSE(clip->isMouseDown());
}

TEST_F(ClipViewTest, StripSurfacesAnswerTheClipViewOthersThemselvesAndADragTakesEverything) {
  clip->setPercent(0.5, nullptr);  // origin 440: clip point (x, y) is document point (x + 440, y)
  auto element = std::make_shared<platform::View>(Rect{500, 0, {20, 20}});  // on the track's lower edge
  strip->stripView()->addSubview(element);
  // The track spans clip y 10..74 (10 below it, 34 above); its x 500 is clip x 100.
  EXPECT_EQ(clip->hitTest({100, 60}), clip.get());
  // Clip x 100 is document x 540, which is track x 500 after the 40-point margin; clip y 15 is
  // track y 5, inside the element's 20 points.
  EXPECT_EQ(clip->hitTest({100, 15}), element.get());
  EXPECT_EQ(clip->hitTest({100, 100}), strip->stripClippingView().get());  // above the track: no strip surface
  clip->mouseDown({{100, 60}});
  // With the button down the element no longer answers, so it cannot take the drag over; a point
  // outside the clip view still hits nothing.
  EXPECT_EQ(clip->hitTest({100, 15}), clip.get());
  EXPECT_EQ(clip->hitTest({100, 200}), nullptr);
  clip->mouseUp({{100, 60}});
}

}  // namespace
