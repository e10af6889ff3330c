/*
 * Runs the strip's scroll view through its elements: markers, moments, transitions, tags and trim
 * handles. Results built by a script go in, are turned into batches of constraint updates and
 * applied either at once or with an animation that ends when the main queue is drained. Recorders
 * on the delegate side log what the view asks for and announces. Offsets are in points at 40 per
 * second, so the usual 1200-point strip is 30 seconds, and percents are fractions of it. Mode
 * numbers choose which elements react: 0 playback, 1 keyframes, 2 moments, 3 trim, 4 easing edit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "TimelineScript.h"
#include "platform/dispatch/DispatchQueue.h"

using namespace timeline_test;
using platform::Rect;
using Change = KeyframingChangeType;

namespace {

class ElementsTest : public StripTest {
 protected:
  // Places a keyframe at an offset and gives its view a fixed square size. The time is derived
  // from the offset, so both agree: 100 points is 2.5 seconds. The frame is set by hand because
  // the reach of a marker depends on its width.
  ElementNodePtr markerAt(uint32_t key, double offset, double width = 30) {
    view->addKeyframeAtOffset(offset, keyframeAt(key, offset / 40));
    ElementNodePtr node = view->keyframes().at(key);
    node->view()->setFrame(Rect{0, 0, {width, width}});
    return node;
  }
  // Asks for the element at an offset in points by passing it as a fraction of the 1200-point
  // strip.
  ElementNodePtr hit(uint64_t mode, double offset) { return view->getElementForMode(mode, offset / 1200, 1200); }
  bool contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

};

TEST_F(ElementsTest, AKeyframeMarkerCoversHalfItsWidthAndAHalfPoint) {
  const ElementNodePtr node = markerAt(1, 100);
  // Half of 30 plus a half point is a reach of 15.5. 84.6 and 115.4 are 15.4 away and hit; 115.5
  // is exactly at the limit and misses. The other modes do not see keyframes at all.
  EXPECT_EQ(hit(1, 84.6), node);
  EXPECT_EQ(hit(1, 115.4), node);
  EXPECT_EQ(hit(1, 115.5), nullptr);
  EXPECT_EQ(hit(2, 100), nullptr);
  EXPECT_EQ(hit(4, 100), nullptr);
}

TEST_F(ElementsTest, MarkersAndTagsShowTheGlyphsOfTheSDKsResources) {
  const ElementNodePtr marker = markerAt(1, 100);
  view->addTagoraAtTime(platform::media::Time::make(4, 1));
  ASSERT_EQ(view->tagoraNodes().size(), 1u);
  struct Case {
    ElementNodePtr node;
    const char* glyph;
  };
  for (const Case& c : {Case{marker, "Keyframe"}, Case{view->tagoraNodes().front(), "Tagora"}}) {
    const auto& image = c.node->circleView()->imageView()->image();
    // The image and its path are both optional, so the test stops here rather than read an empty
    // one.
    ASSERT_TRUE(image) << c.glyph;
    EXPECT_EQ(image->name, c.glyph);
    ASSERT_TRUE(image->path) << c.glyph;
    EXPECT_TRUE(std::filesystem::is_regular_file(*image->path)) << c.glyph;
  }
}

TEST_F(ElementsTest, OfTwoMarkersInReachTheNearerIsFoundWhateverTheKeyOrder) {
  // An out-of-reach marker between the two in key order must not end the search.
  markerAt(1, 110);
  markerAt(2, 500);
  const ElementNodePtr nearer = markerAt(3, 100);
  EXPECT_EQ(hit(1, 102), nearer);

  // The keys are used again below, so the first set has to go. Now the nearer marker has the
  // lowest key, which rules out an answer that is simply the last match.
  view->clearAllKeyframesAndMomentsInternalWithTrimNotification(false);
  const ElementNodePtr first = markerAt(1, 100);
  markerAt(2, 500);
  markerAt(3, 110);
  EXPECT_EQ(hit(1, 102), first);
}

TEST_F(ElementsTest, AMomentCoversItsWidthWithAHalfPointEitherSide) {
  // The moment covers 200 to 320, so hits run from 199.5 to 320.5.
  view->addMomentOfWidth(120, 200, momentAt(4, 5, 3), true);
  const ElementNodePtr node = view->moments().at(4);
  EXPECT_EQ(hit(2, 199.6), node);
  EXPECT_EQ(hit(2, 260), node);
  EXPECT_EQ(hit(2, 320.4), node);
  EXPECT_EQ(hit(2, 199.4), nullptr);
  EXPECT_EQ(hit(2, 320.6), nullptr);
}

TEST_F(ElementsTest, AMomentIsNeverDraggedShorterThanASecond) {
  view->addMomentOfWidth(60, 200, momentAt(4, 5, 1.5), true);
  auto node = view->moments().at(4);
  // 60 points is 1.5 seconds. Taking off 50 would leave 10, but one second needs 40, so only -20
  // is applied and the request carries 600/600, one second.
  EXPECT_EQ(view->dragMoment(*node, -50), -20);
  ASSERT_EQ(app->log, (std::vector<std::string>{"updateMoment"}));
  EXPECT_EQ(app->times.back(), Time::make(600, 600));

  // Held at the minimum: no change, no request.
  node->backgroundWidthConstraint->setConstant(40);
  EXPECT_EQ(view->dragMoment(*node, -10), 0);
  EXPECT_EQ(app->log.size(), 1u);
}

TEST_F(ElementsTest, ADeletedMomentScrollsToItsOffsetBeforeTheCollapse) {
  // A moment at 0 goes through the same scroll as one further along, so the announcements do not
  // depend on where it stood.
  struct Case {
    double at;
    bool scrolls;
  } cases[] = {{0, true}, {5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    view->addMoment(momentAt(7, c.at, 2), true);
    scrub->log.clear();
    // The deletion carries zeros for its times, so the offset has to come from the stored moment.
    // The insert announcement and the start of the scroll come at once; the rest waits for the
    // queue.
    view->updateFromModificationResult(Script().moment(Change::Deleted, 7, 0, 0).build(), nullptr);
    EXPECT_EQ(scrub->log, (std::vector<std::string>{"momentInsert:YES", "startingDrag"}));
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(scrub->log,
              (std::vector<std::string>{"momentInsert:YES", "startingDrag", "scrubbed", "endingDrag", "momentInsert:NO",
                                        "edit:NO"}));
    // For 5 seconds this is 200 / 1200, about 0.167.
    EXPECT_NEAR(view->currentPercent(), c.at * 40 / 1200, 1e-9);
    EXPECT_TRUE(view->moments().empty());
  }
}

TEST_F(ElementsTest, AnAddedMomentDoesNotScrollAndIsAnnouncedAroundTheAnimation) {
  bool done = false;
  // Three seconds make a bar of 120 points. The new end time of 33 seconds widens the document to
  // 1320 plus 80 for the side margins.
  view->updateFromModificationResult(Script().moment(Change::Added, 3, 2, 3).endTime(33).build(), [&] { done = true; });
  EXPECT_EQ(scrub->log, (std::vector<std::string>{"momentInsert:YES"}));
  EXPECT_FALSE(done);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(done);
  EXPECT_EQ(scrub->log.at(1), "momentInsert:NO");
  auto node = view->moments().at(3);
  EXPECT_EQ(node->backgroundWidthConstraint->constant(), 120);
  EXPECT_EQ(node->handleWidthConstraint->constant(), 12);
  // Outside moment mode the bar lies along the strip's bottom and the handle stays invisible.
  EXPECT_EQ(node->keyframeModeConstraints().back()->multiplier(), 0.15);
  EXPECT_TRUE(node->keyframeModeConstraints().back()->isActive());
  EXPECT_EQ(node->view()->alphaValue(), 0);
  EXPECT_EQ(view->widthConstraint()->constant(), 33 * 40 + 80);
  // The handle stays off because adding a moment does not switch on interaction for moment mode.
  EXPECT_FALSE(node->elementView()->isEnabled());
}

TEST_F(ElementsTest, TheSecondDeletedMomentsOffsetWins) {
  view->addMoment(momentAt(5, 2, 1), true);
  view->addMoment(momentAt(6, 10, 1), true);
  auto updates = view->getUpdatesFromModificationResult(
      Script().moment(Change::Deleted, 5, 0, 0).moment(Change::Deleted, 6, 0, 0).build());
  ASSERT_TRUE(updates);
  EXPECT_TRUE(updates->momentAddOrDelete);
  // Ten seconds at 40 points: the later deletion replaces the 80 points of the first instead of
  // being added to it.
  EXPECT_EQ(updates->momentDeleteOffsetToShiftTo, 400);
}

// A refused result is still answered with true and its completion runs inside the call, so a
// caller waiting for it is not left hanging. A null result gives no batch.
TEST_F(ElementsTest, AResultWithAnErrorChangesNothingAndCompletesAtOnce) {
  auto refused = CocoaKeyframingModificationResult::initWithError(platform::Error::make("x", 1));
  bool done = false;
  EXPECT_TRUE(view->updateFromModificationResult(refused, [&] { done = true; }));
  EXPECT_TRUE(done);
  EXPECT_TRUE(scrub->log.empty());
  EXPECT_FALSE(view->getUpdatesFromModificationResult(nullptr));
}

TEST_F(ElementsTest, AKeyframeUpdateWithAnUnchangedTimeGivesNoBatchButAChangedNextKeyMarksItDirty) {
  view->addKeyframe(keyframeAt(1, 5, 0, 0));
  auto node = view->keyframes().at(1);
  // Cleared by hand so that only the updates below can set it again.
  node->setEasingTransitionDirty(false);

  // Same time and same neighbours: there is nothing to move and nothing to redraw.
  EXPECT_FALSE(view->updateKeyframe(keyframeAt(1, 5, 0, 0)));
  EXPECT_FALSE(node->easingTransitionDirty());

  auto replacement = keyframeAt(1, 5, 0, 9);
  // The time is the same, so there is no batch, but the next key went from 0 to 9. The transition
  // now leads elsewhere and has to be rebuilt, and the node must hold the new keyframe.
  EXPECT_FALSE(view->updateKeyframe(replacement));
  EXPECT_TRUE(node->easingTransitionDirty());
  EXPECT_EQ(node->keyframe(), replacement);

  auto moved = view->updateKeyframe(keyframeAt(1, 6, 0, 9));
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->constantUpdates.size(), 1u);
  // Six seconds at 40 points. The batch only describes the move; it is not applied here.
  EXPECT_EQ(moved->constantUpdates[0].newConstant, 240);
  // Key 2 was never added, so there is no node to update.
  EXPECT_FALSE(view->updateKeyframe(keyframeAt(2, 6)));
}

TEST_F(ElementsTest, ATrimUpdateMovesBothHandles) {
  view->setCurrentMode(3);
  view->startTrimWithOffset(100, nullptr);
  view->endTrimWithOffset(200, false, nullptr);
  // Replaces the range of 100 to 200 points with 5 to 10 seconds, which is 200 to 400 points. The
  // handles, the stored offsets, the active section, the clip view's trim insets and the label all
  // have to follow together.
  view->updateFromModificationResult(Script().trim(Time::make(5, 1), Time::make(10, 1)).build(), nullptr);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(view->startTrimElement->positionConstraint()->constant(), 200);
  EXPECT_EQ(view->endTrimElement->positionConstraint()->constant(), 400);
  EXPECT_EQ(view->trimStartOffset(), 200);
  EXPECT_EQ(view->trimEndOffset(), 400);
  EXPECT_EQ(view->internalView()->activeLeftConstant(), 200);
  EXPECT_EQ(view->internalView()->activeRightConstant(), 400);
  EXPECT_EQ(view->dragClipView()->trimInsets(), view->calculateTrimInsets());
  EXPECT_EQ(view->trimDurationLabel->stringValue(), "00:05");

  // At once, as while a moment is dragged: the back end hears of both ends.
  app->trims.clear();
  // Two seconds is 80 points and twelve is 480. No drain is needed on this path, and the start is
  // reported before the end.
  view->updateJustConstraintsFromModificationResult(Script().trim(Time::make(2, 1), Time::make(12, 1)).build());
  EXPECT_EQ(view->startTrimElement->positionConstraint()->constant(), 80);
  EXPECT_EQ(view->endTrimElement->positionConstraint()->constant(), 480);
  ASSERT_EQ(app->trims.size(), 2u);
  EXPECT_EQ(app->trims[0].time, Time::make(2, 1));
  EXPECT_EQ(app->trims[1].time, Time::make(12, 1));
}

TEST_F(ElementsTest, AnInvalidTrimRangeInAResultClearsTheTrimWithNotification) {
  view->setTrimRange(TimeRange::fromTimeToTime(Time::make(5, 1), Time::make(10, 1)));
  platform::DispatchQueue::drainMain();
  // Drops the reports made by setting the range, so the two counted below belong to the clearing.
  app->trims.clear();
  view->updateFromModificationResult(Script().trim(Time::invalid(), Time::invalid()).build(), nullptr);
  EXPECT_FALSE(view->startTrimElement);
  ASSERT_EQ(app->trims.size(), 2u);
  EXPECT_FALSE(app->trims[0].time.isValid());
}

// A half second rounds up, so 2.5 reads 3s and 2.4 reads 2s; an invalid time reads 0s instead of
// failing.
TEST_F(ElementsTest, MomentLabelsRoundToWholeSeconds) {
  EXPECT_EQ(KeyframeScrubberScrollView::momentDurationText(Time::makeWithSeconds(2.5, 600)), "3s");
  EXPECT_EQ(KeyframeScrubberScrollView::momentDurationText(Time::makeWithSeconds(2.4, 600)), "2s");
  EXPECT_EQ(KeyframeScrubberScrollView::momentDurationText(Time::invalid()), "0s");
  view->addMoment(momentAt(2, 1, 2.4), true);
  // The label changes while the batch is being built, before anything is applied, so building a
  // batch is not free of side effects.
  view->getUpdatesFromModificationResult(Script().moment(Change::Updated, 2, 1, 2.5).build());
  // The node stores the label as a plain view, hence the cast before its text can be read.
  EXPECT_EQ(std::static_pointer_cast<platform::Label>(view->moments().at(2)->durationLabel)->stringValue(), "3s");
}

// One moment against one active section, with the lengths expected of the strip copies before, in
// and after the section. A right edge of -1 means that the section has no end.
struct RunCase {
  double offset, width, left, right;
  KeyframeScrubberScrollView::Runs insertion, deletion;
};

TEST_F(ElementsTest, TheStripCopiesRunsFollowTheActiveSection) {
  // Runs are measured from the moment's offset. An insertion counts the strip with the moment
  // added, a deletion the plain 1200. For 100+40 in 50..500 the active run is 500 - 100 = 400 in
  // both, and the rest is 1240 - 500 = 740 or 1200 - 500 = 700. For 100+80 in 150..500 the first
  // 150 - 100 = 50 points come before the section.
  const RunCase cases[] = {
      {100, 40, 0, -1, {0, 1140, 0}, {0, 1100, 0}},      // no section: one active run
      {100, 40, 300, 500, {200, 0, 0}, {200, 0, 0}},     // the moment ends before the section
      {600, 40, 0, 500, {0, 0, 640}, {0, 0, 600}},       // the moment starts at or after its end
      {100, 40, 50, 500, {0, 400, 740}, {0, 400, 700}},  // inside the section
      {100, 80, 150, 500, {50, 350, 780}, {50, 350, 700}},
      {100, 40, 0, 1300, {0, 1140, -60}, {0, 1100, 0}},  // a section end past the strip
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.width << " in " << c.left << ".." << c.right);
    // The runs read the section from the inner view, so it has to be set before they are asked
    // for.
    view->internalView()->updateActiveSectionStartEnd(c.left, c.right);
    const auto in = view->insertionRuns(c.offset, c.width);
    const auto out = view->deletionRuns(c.offset, c.width);
    EXPECT_EQ(in.before, c.insertion.before);
    EXPECT_EQ(in.active, c.insertion.active);
    EXPECT_EQ(in.after, c.insertion.after);
    EXPECT_EQ(out.before, c.deletion.before);
    EXPECT_EQ(out.active, c.deletion.active);
    EXPECT_EQ(out.after, c.deletion.after);
  }
}

TEST_F(ElementsTest, DeletingAMomentLeavesItsViewsUntilTheAnimationEnds) {
  view->addMoment(momentAt(2, 1, 2), true);
  auto node = view->moments().at(2);
  // The node leaves the map at once, but its views stay in the strip so that the collapse can
  // still show them. Applying the batch and draining the queue is what takes them out.
  auto updates = view->deleteMoment(momentAt(2, 0, 0));
  ASSERT_TRUE(updates);
  EXPECT_TRUE(view->moments().empty());
  EXPECT_NE(node->backgroundView->superview(), nullptr);
  view->processUpdates(updates, 0.5, nullptr);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(node->backgroundView->superview(), nullptr);
  // The key is already gone, so a second deletion gives no batch; neither does an update for a key
  // that was never there.
  EXPECT_FALSE(view->deleteMoment(momentAt(2, 0, 0)));
  EXPECT_FALSE(view->updateMoment(momentAt(0, 0, 0)));
}

TEST_F(ElementsTest, ALoadedStateReplacesEverythingAndShowsItsTrimFaded) {
  // A leftover from before the load, with a key the new state does not use, to show that old
  // elements are cleared rather than merged.
  view->addKeyframe(keyframeAt(9, 1));
  auto state = std::make_shared<CocoaKeyframingState>();
  state->createEndTime(Time::make(20, 1));
  state->createOriginalEndTime(Time::make(18, 1));
  state->addMoment(momentAt(1, 2, 2));
  state->addKeyframe(keyframeAt(1, 1, 0, 2));
  state->addKeyframe(keyframeAt(2, 6, 1, 0));
  state->createTrimStartTime(Time::make(4, 1));
  state->createTrimEndTime(Time::make(8, 1));
  // Outside trim mode the loaded range has both its points and is reported, yet its insets are not
  // applied and its handles stay transparent.
  view->setCurrentMode(1);
  view->loadInitialState(state);
  platform::DispatchQueue::drainMain();

  EXPECT_EQ(view->keyframes().size(), 2u);
  EXPECT_EQ(view->keyframes().count(9), 0u);
  EXPECT_EQ(view->moments().size(), 1u);
  EXPECT_EQ(view->getDurationTime(), Time::make(20, 1));
  // The original end of 18 seconds is kept apart from the current end of 20.
  EXPECT_EQ(view->initialDuration(), Time::make(18, 1));
  // Keyframe 1 names 2 as its next and gets a transition; keyframe 2 has next key 0, which means
  // none follows.
  EXPECT_TRUE(view->keyframes().at(1)->transitionView);
  EXPECT_FALSE(view->keyframes().at(2)->transitionView);
  EXPECT_TRUE(view->bothTrimPointsDown());
  EXPECT_FALSE(view->dragClipView()->trimSectionApplied());
  EXPECT_EQ(view->startTrimElement->view()->alphaValue(), 0);
  EXPECT_TRUE(app->trims.size() == 2u);
}

// A position in points, whether an easing can be edited there, and the key of the keyframe that
// owns it, 0 for none.
struct EasingCase {
  double offset;
  bool editable;
  uint32_t key;
};

TEST_F(ElementsTest, TheTransitionUnderThePositionBelongsToTheKeyframeBeforeIt) {
  // Keyframes at 100, 300 and 500 points, each with its own easing.
  view->addKeyframeAtOffset(100, keyframeAt(1, 2.5, 0, 2, 3, true, 90));
  view->addKeyframeAtOffset(300, keyframeAt(2, 7.5, 1, 3, 5, false, 45));
  view->addKeyframeAtOffset(500, keyframeAt(3, 12.5, 2, 0, 7, true, 30));
  view->transitionCheck();
  // 350 lies between the keyframes at 300 and 500 and so belongs to key 2. 50 is before the first
  // and 550 after the last, where no transition runs.
  const EasingCase cases[] = {{50, false, 0},  {150, true, 1}, {200, true, 1}, {250, true, 1},
                              {350, true, 2},  {450, true, 2}, {550, false, 0}};
  for (const EasingCase& c : cases) {
    SCOPED_TRACE(c.offset);
    const EasingTransitionState s = view->easingEditableOnPercent(c.offset / 1200);
    EXPECT_EQ(s.editable, c.editable);
    EXPECT_EQ(s.keyframeKey, c.key);
    // With nothing to edit the state carries defaults, a shutter angle of 180 and easing 0, not
    // the values of a nearby keyframe.
    if (!c.editable) {
      EXPECT_EQ(s.motionBlurShutterAngle, 180.0f);
      EXPECT_EQ(s.easing, 0u);
      continue;
    }
    const auto& k = view->keyframes().at(c.key)->keyframe();
    EXPECT_EQ(s.easing, k->easing());
    EXPECT_EQ(s.motionBlurEnabled, k->motionBlurEnabled());
    EXPECT_EQ(s.motionBlurShutterAngle, k->motionBlurShutterAngle());
  }
  // After the last keyframe the keyframe query still answers it; before the first, none.
  EXPECT_EQ(view->keyframeForEasingOnPercent(550.0 / 1200)->keyframeKey(), 3u);
  EXPECT_FALSE(view->keyframeForEasingOnPercent(50.0 / 1200));
}

// 200 is 100 points from either keyframe. The earlier one has the higher key here, so neither key
// order nor distance alone gives the right answer; position in time has to break the tie.
TEST_F(ElementsTest, HalfwayBetweenTwoKeyframesTheEarlierOneIsDescribedWhicheverIsVisitedFirst) {
  view->addKeyframeAtOffset(100, keyframeAt(2, 2.5, 0, 1, 4));
  view->addKeyframeAtOffset(300, keyframeAt(1, 7.5, 2, 0, 6));
  const EasingTransitionState s = view->easingEditableOnPercent(200.0 / 1200);
  EXPECT_TRUE(s.editable);
  EXPECT_EQ(s.keyframeKey, 2u);
  EXPECT_EQ(s.easing, 4u);
}

TEST_F(ElementsTest, InEasingEditModeOnlyTheBandUnderTheCentreLineShows) {
  view->addKeyframeAtOffset(100, keyframeAt(1, 2.5, 0, 2));
  view->addKeyframeAtOffset(300, keyframeAt(2, 7.5, 1, 3));
  view->addKeyframeAtOffset(500, keyframeAt(3, 12.5, 2, 0));
  view->transitionCheck();
  view->setCurrentMode(4);
  // The query also updates the bands: at 350 the one owned by key 2 goes to half opacity and the
  // others to 0. At 50 no transition is under the line, so it fades out too.
  view->easingEditableOnPercent(350.0 / 1200);
  EXPECT_EQ(view->keyframes().at(1)->easingEditTransitionView->alphaValue(), 0);
  EXPECT_EQ(view->keyframes().at(2)->easingEditTransitionView->alphaValue(), 0.5);
  view->easingEditableOnPercent(50.0 / 1200);
  EXPECT_EQ(view->keyframes().at(2)->easingEditTransitionView->alphaValue(), 0);
}

TEST_F(ElementsTest, ATransitionBuiltAgainOnlyMovesItsRightEnds) {
  auto a = markerAt(1, 100), b = markerAt(2, 300), c = markerAt(3, 500);
  view->createTransitionBetweenFirstKeyframe(a, b);
  auto bar = a->transitionView;
  auto left = a->transitionLeftLinkConstraint;
  auto oldRight = a->transitionRightLinkConstraint;
  const auto keyframeList = view->keyframeModeConstraints->size();
  // The left end and the bar stay the same objects and only the right link is replaced. The list
  // of mode constraints has to keep its size: a stale link left in it would be activated again
  // with the next mode change.
  view->createTransitionBetweenFirstKeyframe(a, c);
  EXPECT_EQ(a->transitionView, bar);
  EXPECT_EQ(a->transitionLeftLinkConstraint, left);
  EXPECT_FALSE(oldRight->isActive());
  EXPECT_EQ(a->transitionRightLinkConstraint->secondItem(), c->view().get());
  EXPECT_EQ(view->keyframeModeConstraints->size(), keyframeList);

  // No second keyframe means no transition, so the bar leaves both the node and the strip.
  view->createTransitionBetweenFirstKeyframe(a, nullptr);
  EXPECT_FALSE(a->transitionView);
  EXPECT_EQ(bar->superview(), nullptr);
}

TEST_F(ElementsTest, EachModeSwitchesOnlyItsOwnElements) {
  auto marker = markerAt(1, 100);
  view->addMoment(momentAt(2, 5, 1), true);
  view->addTagoraAtTime(Time::make(3, 1));
  auto moment = view->moments().at(2);
  auto tag = view->tagoraNodes().at(0);
  view->setInteractionForMode(1, true);
  // Switching on moments does not switch off keyframes, so both stay enabled, while switching on
  // mode 4 below turns both off. The tag's circle is not touched by either mode.
  view->setInteractionForMode(2, true);
  EXPECT_TRUE(marker->circleView()->isEnabled());
  EXPECT_TRUE(moment->elementView()->isEnabled());
  EXPECT_FALSE(tag->circleView()->isEnabled());
  view->setInteractionForMode(4, true);
  EXPECT_FALSE(marker->circleView()->isEnabled());
  EXPECT_FALSE(moment->elementView()->isEnabled());

  // Tagora marks: 20 high in playback, 0 in every other mode, none active in easing edit.
  view->setCurrentMode(0);
  EXPECT_EQ(tag->playbackModeConstraints().back()->constant(), 20);
  EXPECT_TRUE(tag->playbackModeConstraints().back()->isActive());
  view->setCurrentMode(4);
  for (auto* set : {&tag->playbackModeConstraints(), &tag->keyframeModeConstraints()})
    for (const auto& c : *set) EXPECT_FALSE(c->isActive());
  view->removeAllTagoras();
  EXPECT_TRUE(view->tagoraNodes().empty());
}

TEST_F(ElementsTest, EditEntryPointsWithNothingUnderTheCentreLineAskNothing) {
  EXPECT_FALSE(view->deleteKeyframe());
  EXPECT_FALSE(view->updateKeyframe());
  bool done = false;
  // With no moment under the line the completion still runs, inside the call, and no request goes
  // out.
  view->deleteCurrentMomentWithCompletion([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(app->log.empty());
}

TEST_F(ElementsTest, TapsScrollToTheElementOnlyWhileEnabled) {
  auto marker = markerAt(1, 300);
  view->enableElementTap(false);
  view->isTapped(*marker->circleView());
  EXPECT_TRUE(app->log.empty());
  view->enableElementTap(true);
  view->isTapped(*marker->circleView());
  // The tap scrolls with an animation, so the log and the percent are checked after the drain: 300
  // / 1200 = 0.25.
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(app->log, (std::vector<std::string>{"tappedPercent"}));
  EXPECT_NEAR(view->currentPercent(), 0.25, 1e-9);
}

TEST_F(ElementsTest, TheActiveSectionEndTravelsInSinglePrecision) {
  KeyframeScrollViewUpdates updates;
  updates.setActiveSectionEnd(0.1);
  // 0.1 has no exact binary form, and this is the value the nearest float has when widened to
  // double. Comparing the stored end with a double 0.1 would therefore fail.
  EXPECT_EQ(static_cast<double>(*updates.activeSectionEndToUpdateTo), 0.10000000149011612);
  KeyframeScrollViewUpdates merged;
  merged.addChangesFromUpdate(&updates);
  // Merging a null batch leaves the earlier values in place. Neither batch set an offset, so none
  // may appear in the result.
  merged.addChangesFromUpdate(nullptr);
  EXPECT_EQ(merged.activeSectionEndToUpdateTo, updates.activeSectionEndToUpdateTo);
  EXPECT_FALSE(merged.hasOffsetToShiftTo());
}

}  // namespace
