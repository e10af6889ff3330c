// The strip's elements: keyframe markers and Tagora marks, the element under a position per mode,
// the edit entry points, interaction and fading by mode, loading a keyframing state, and the
// update batches that mirror modification results.
#include <algorithm>
#include <cmath>

#include "OmniraKit/Export/OmniraKitBundle.h"
#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationParser.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Image.h"

using platform::Color;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::Rect;
using Time = platform::media::Time;

namespace {

constexpr Color kAccentBlue = KeyframeScrubberScrollView::kAccent;
constexpr Color kTagoraOrange = Color::rgb255(243, 167, 29);

// A null list is skipped. Nothing checks for duplicates, so add a constraint to a list once.
void appendAll(const std::shared_ptr<KeyframeScrubberScrollView::Constraints>& list,
               const KeyframeScrubberScrollView::Constraints& items) {
  if (list) list->insert(list->end(), items.begin(), items.end());
}

// Matches by pointer, not by content: two constraints with the same anchors and constants are
// still different. The node's sets and the mode lists must therefore share the same constraint
// objects. The rest of the list keeps its order.
void removeAll(const std::shared_ptr<KeyframeScrubberScrollView::Constraints>& list,
               const KeyframeScrubberScrollView::Constraints& items) {
  if (!list || items.empty()) return;
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const LayoutConstraintPtr& c) {
                               return std::find(items.begin(), items.end(), c) != items.end();
                             }),
              list->end());
}

}  // namespace

// Works only while a shared pointer owns the strip, so it must not be used from the constructor.
// The callbacks below turn the result into a weak pointer so that a pending animation does not
// keep the strip alive.
std::shared_ptr<KeyframeScrubberScrollView> KeyframeScrubberScrollView::self() {
  return std::static_pointer_cast<KeyframeScrubberScrollView>(shared_from_this());
}

// Elements under a position.

ElementNodePtr KeyframeScrubberScrollView::getElementForMode(uint64_t mode, double percent, double width) const {
  const double o = elementOffsetForPercentForWidth(percent, width);
  // Half the view's width plus half a point: a marker 20 wide is hit up to, but not including,
  // 10.5 from its centre. A node without a view still gets 0.5.
  auto reach = [](const ElementNodePtr& node) { return node->view() ? node->view()->bounds().size.width * 0.5 + 0.5 : 0.5; };
  switch (mode) {
    case 3:
      // The start handle is tested first, so it wins where both are in reach, even if the end
      // handle is nearer.
      for (const ElementNodePtr& node : {startTrimElement, endTrimElement})
        if (node && node->positionConstraint() &&
            std::fabs(o - node->positionConstraint()->constant()) < reach(node))
          return node;
      return nullptr;
    case 2:
      for (const auto& [key, node] : moments_) {
        if (!node || !node->positionConstraint()) continue;
        // A moment's position is its left edge, so d is how far into the moment the point lies.
        // With the edge at 100 and a width of 40, offset 99.6 gives -0.4 and hits, 140.4 leaves
        // 0.1 and hits, and 140.5 leaves 0 and misses. The first match is returned.
        const double d = o - node->positionConstraint()->constant();
        const double w = node->backgroundWidthConstraint ? node->backgroundWidthConstraint->constant() : 0;
        if (std::fabs(d) < 0.5 || (d >= 0 && w + 0.5 - d > 0)) return node;
      }
      return nullptr;
    case 1: {
      // Every marker is looked at, so the nearest one in reach wins whatever the key order.
      ElementNodePtr best;
      double bestDistance = 99999;
      for (const auto& [key, node] : keyframes_) {
        if (!node || !node->positionConstraint()) continue;
        const double d = std::fabs(o - node->positionConstraint()->constant());
        // Being in reach is not enough, the marker must also beat the best so far. With markers 20
        // wide at 100 and 108 and a point at 105, both are within 10.5, and the distance 3 beats
        // 5, so the second wins. On a tie the one met first stays.
        if (reach(node) > d && d < bestDistance) {
          best = node;
          bestDistance = d;
        }
      }
      return best;
    }
    default:
      return nullptr;
  }
}

// Edit entry points.

bool KeyframeScrubberScrollView::addKeyframe() {
  auto backend = keyframeBackendDelegate();
  if (!backend) return false;
  return updateFromModificationResult(backend->addKeyframeAtTime(currentTime()), nullptr);
}

// Sends the keyframe stored on the marker under the centre line and returns the back end's own
// answer. Unlike adding and deleting, no result comes back, so nothing on the strip is moved here.
bool KeyframeScrubberScrollView::updateKeyframe() {
  ElementNodePtr node = getElementForMode(1, currentPercent(), currentWidth());
  auto backend = keyframeBackendDelegate();
  if (!node || !backend) return false;
  return backend->updateKeyframe(node->keyframe());
}

// False when no marker is in reach of the centre line or there is no back end; otherwise true,
// whatever the back end answered.
bool KeyframeScrubberScrollView::deleteKeyframe() {
  ElementNodePtr node = getElementForMode(1, currentPercent(), currentWidth());
  auto backend = keyframeBackendDelegate();
  if (!node || !backend) return false;
  return updateFromModificationResult(backend->deleteKeyframe(node->keyframe()), nullptr);
}

// With no back end the result stays null. It is still passed on, because
// updateFromModificationResult() then runs the completion and the caller is not left waiting.
void KeyframeScrubberScrollView::addMomentOfDuration(Time duration, DraggableClipView::Completion completion) {
  auto backend = keyframeBackendDelegate();
  Result result = backend ? backend->addMomentForTimeRange(platform::media::TimeRange::make(currentTime(), duration))
                          : nullptr;
  updateFromModificationResult(result, std::move(completion));
}

void KeyframeScrubberScrollView::deleteCurrentMomentWithCompletion(DraggableClipView::Completion completion) {
  ElementNodePtr node = getElementForMode(2, currentPercent(), currentWidth());
  // The cast without a check holds because mode 2 returns nodes from moments_ alone, and those are
  // MomentNodes.
  auto moment = node ? std::static_pointer_cast<MomentNode>(node)->moment : nullptr;
  Result result;
  if (!moment) {
    // Nothing under the centre line: the engine's own refusal, without asking the back end.
    auto refusal = std::make_unique<KeyframingModificationResult>();
    refusal->failed = true;
    refusal->errorMessage = "No moment to delete.";
    result = CocoaKeyframingModificationResult::initWithModificationResult(std::move(refusal));
  } else if (auto backend = keyframeBackendDelegate()) {
    result = backend->deleteMoment(moment);
  }
  updateFromModificationResult(result, std::move(completion));
}

// Presents a programmed scroll to the application as if it were a drag: startingDrag, the tap
// report, the scroll, then the scrubbed position and endingDrag from scrollReportingToPercent().
// Keep that order, so that a start is followed by its end. Without a node or position no reports
// are sent and the completion runs at once.
void KeyframeScrubberScrollView::scrollToElement(const ElementNodePtr& node, DraggableClipView::Completion completion) {
  if (!node || !node->positionConstraint()) {
    if (completion) completion();
    return;
  }
  const double p = percentForElementOffset(node->positionConstraint()->constant());
  if (auto scrub = scrubberScrollViewDelegate()) scrub->startingDrag();
  if (auto backend = keyframeBackendDelegate()) backend->tappedKeyframeAtPercent(p);
  scrollReportingToPercent(p, std::move(completion));
}

// The target p is reported after the scroll and not read back, so the delegate gets exactly the
// percent asked for. If the strip is gone by then, neither the reports nor the completion are run.
void KeyframeScrubberScrollView::scrollReportingToPercent(double p, DraggableClipView::Completion completion) {
  std::weak_ptr<KeyframeScrubberScrollView> weakSelf = self();
  setPercent(p, [weakSelf, p, completion = std::move(completion)] {
    auto s = weakSelf.lock();
    if (!s) return;
    if (auto scrub = s->scrubberScrollViewDelegate()) {
      scrub->userScrubbedToPercent(p);
      scrub->endingDrag();
    }
    if (completion) completion();
  });
}

void KeyframeScrubberScrollView::enterKeyframeEditModeWithCompletion(DraggableClipView::Completion completion) {
  scrollToElement(getElementForMode(1, currentPercent(), currentWidth()), std::move(completion));
}

// Markers and Tagora marks both use the strip as tap delegate, so both end up here and scroll to
// the centre line. The flag stops the reaction to taps and leaves dragging alone. A view with no
// node is handled by scrollToElement().
void KeyframeScrubberScrollView::isTapped(CircleImageView& view) {
  if (elementTapsEnabled_) scrollToElement(view.parentNode(), nullptr);
}

// Returns the part of delta that was really applied, which can be smaller than asked when a limit
// is met, and 0 for a view that is neither a moment's nor a current trim handle. The label and
// insets are updated after the handle has been dragged, since the label reads the trim offsets.
double KeyframeScrubberScrollView::userDraggedViewForNode(ElementView& view, ElementNode& node, double delta,
                                                          const platform::MouseEvent&) {
  if (auto* moment = dynamic_cast<MomentNode*>(&node)) return dragMoment(*moment, delta);
  double applied;
  if (startTrimElement && startTrimElement->view().get() == &view) {
    applied = dragStartTrimHandle(delta);
  } else if (endTrimElement && endTrimElement->view().get() == &view) {
    applied = dragEndTrimHandle(delta);
  } else {
    return 0;
  }
  updateTrimDurationLabelForTime(timeOfWidth(trimEndOffset_ - trimStartOffset_));
  dragClipView_->setTrimModeOn(true, calculateTrimInsets());
  return applied;
}

// Reports trim handles only; grabbing a moment's handle passes through without a call.
void KeyframeScrubberScrollView::userGrabbedViewForNode(ElementView& view, ElementNode&) {
  auto backend = keyframeBackendDelegate();
  if (!backend) return;
  if (startTrimElement && startTrimElement->view().get() == &view)
    backend->trimHandleGrabbedforTrimPosition(true);
  else if (endTrimElement && endTrimElement->view().get() == &view)
    backend->trimHandleGrabbedforTrimPosition(false);
}

// The variable start is set on both paths that go on, and any other view returns before it is
// read. The handle's time label is updated before the back end hears of the release.
void KeyframeScrubberScrollView::userReleasedViewForNode(ElementView& view, ElementNode&) {
  bool start;
  if (startTrimElement && startTrimElement->view().get() == &view)
    start = true;
  else if (endTrimElement && endTrimElement->view().get() == &view)
    start = false;
  else
    return;
  updateTrimTimeLabelStartVisible(start, false);
  if (auto backend = keyframeBackendDelegate()) backend->trimHandleReleasedforTrimPosition(start);
}

// Stretches or shrinks a moment from its right end, but not below the width of one second. With 50
// points per second, an old width of 60 and a delta of -30, the new width 30 is raised to 50 and
// the delta becomes -10. The width constraint is not written here: it moves when the back end's
// result comes back, so the application has the last word.
double KeyframeScrubberScrollView::dragMoment(MomentNode& node, double delta) {
  if (!node.backgroundWidthConstraint) return 0;
  const double old = node.backgroundWidthConstraint->constant();
  double n = old + delta;
  const double m = internalView_->secondWidth();
  if (n < m) {
    n = m;
    delta = m - old;
  }
  // At the minimum width a further pull to the left gives a delta of 0, and the back end is not
  // troubled with an update that changes nothing.
  if (delta != 0) {
    if (auto backend = keyframeBackendDelegate())
      updateJustConstraintsFromModificationResult(backend->updateMoment(node.moment, timeOfWidth(n)));
  }
  return delta;
}

// Interaction by mode.

void KeyframeScrubberScrollView::setCurrentMode(uint64_t mode) {
  currentMode_ = mode;
  updateTagoraNodes();
}

void KeyframeScrubberScrollView::deactivateTagoraConstraints(ElementNode& node) {
  for (auto* set : {&node.momentModeConstraints(), &node.keyframeModeConstraints(), &node.trimModeConstraints(),
                    &node.playbackModeConstraints()})
    LayoutConstraint::deactivateConstraints(*set);
  if (node.positionConstraint()) node.positionConstraint()->setActive(false);
}

// Each mark first loses all its sets and then gets the one for the current mode. The order
// matters: the playback height of 20 and the hidden height of 0 would conflict if both were
// active. In mode 4 no set is chosen, so the mark has no active height, and placeElements() then
// gives it size 0.
void KeyframeScrubberScrollView::updateTagoraNodes() {
  for (const ElementNodePtr& node : tagoraNodes_) {
    if (!node) continue;
    deactivateTagoraConstraints(*node);
    const ElementNode::Constraints* active = nullptr;
    if (currentMode_ == 0) active = &node->playbackModeConstraints();
    if (currentMode_ == 2) active = &node->momentModeConstraints();
    if (currentMode_ == 1 || currentMode_ == 3) active = &node->keyframeModeConstraints();
    if (!active) continue;
    LayoutConstraint::activateConstraints(*active);
    if (node->positionConstraint()) node->positionConstraint()->setActive(true);
  }
}

// Touches just the element kinds named in the case, so other kinds keep their earlier state; mode
// 1, for example, leaves moments and Tagora marks alone. In mode 3 the flag applies to the trim
// handles while the rest is switched off regardless, and mode 4 ignores the flag.
void KeyframeScrubberScrollView::setInteractionForMode(uint64_t mode, bool enabled) {
  switch (mode) {
    case 0: tagoraInteractionEnabled(enabled); break;
    case 1: keyframeInteractionEnabled(enabled); break;
    case 2:
      momentInteractionEnabled(enabled);
      tagoraInteractionEnabled(false);
      break;
    case 3:
      trimInteractionEnabled(enabled);
      keyframeInteractionEnabled(false);
      momentInteractionEnabled(false);
      tagoraInteractionEnabled(false);
      break;
    case 4: disableAllElementInteraction(); break;
    default: break;
  }
}

// Holds the strip still during an edit: with scrolling and taps off, the marker stays under the
// centre line, where updateKeyframe() and deleteKeyframe() look for it.
void KeyframeScrubberScrollView::keyframeEditInteraction(bool editing) {
  keyframeInteractionEnabled(!editing);
  tagoraInteractionEnabled(!editing);
  enableScrolling(!editing);
}

void KeyframeScrubberScrollView::disableAllElementInteraction() {
  keyframeInteractionEnabled(false);
  tagoraInteractionEnabled(false);
  momentInteractionEnabled(false);
  trimInteractionEnabled(false);
}

void KeyframeScrubberScrollView::keyframeInteractionEnabled(bool enabled) {
  for (const auto& [key, node] : keyframes_)
    if (node) node->setEnabled(enabled);
}

void KeyframeScrubberScrollView::tagoraInteractionEnabled(bool enabled) {
  for (const ElementNodePtr& node : tagoraNodes_)
    if (node) node->setEnabled(enabled);
}

// Unlike markers, moments also change their looks: the drag handle, which is the node's view, and
// the duration label turn invisible when disabled. The background is left as it is, so the moment
// itself can still be seen.
void KeyframeScrubberScrollView::momentInteractionEnabled(bool enabled) {
  for (const auto& [key, node] : moments_) {
    if (!node) continue;
    node->setEnabled(enabled);
    if (node->view()) node->view()->setAlphaValue(enabled ? 1 : 0);
    if (node->durationLabel) node->durationLabel->setAlphaValue(enabled ? 1 : 0);
  }
}

// Sets the moments' handles and labels visible in mode 2 alone. This does not change whether they
// react, which is the task of setInteractionForMode().
void KeyframeScrubberScrollView::fadeForMode(uint64_t mode) {
  for (const auto& [key, node] : moments_) {
    if (!node || !node->view()) continue;
    node->view()->setAlphaValue(mode == 2 ? 1 : 0);
    if (node->durationLabel) node->durationLabel->setAlphaValue(mode == 2 ? 1 : 0);
  }
  fadeTrim(mode != 3, true);
  if (mode != 4) fadeEasingEdit();
}

// Takes a node off the strip but leaves it in its map. The callers erase it, because one of them
// is looping over the map and an erase here would break its iterator. The two loops cover where
// markers and moments have their sets; a list that lacks them is left unchanged.
void KeyframeScrubberScrollView::removeViewAndConstraintsForNode(const ElementNodePtr& node) {
  if (!node) return;
  const bool isMoment = dynamic_cast<MomentNode*>(node.get()) != nullptr;
  // A transition belongs to the marker on its left, so it goes with that marker. Moments have
  // none.
  if (!isMoment) deleteTransitionOfKeyframe(node);
  // The sets are read before the node lets its views go.
  const auto keyframeSet = node->keyframeModeConstraints();
  const auto momentSet = node->momentModeConstraints();
  LayoutConstraint::deactivateConstraints(keyframeSet);
  LayoutConstraint::deactivateConstraints(momentSet);
  if (node->positionConstraint()) node->positionConstraint()->setActive(false);
  node->removeViewFromSuperview();
  for (const auto& list : {keyframeModeConstraints, trimModeConstraints, easingEditModeConstraints})
    removeAll(list, keyframeSet);
  for (const auto& list : {momentModeConstraints, trimModeConstraints, easingEditModeConstraints})
    removeAll(list, momentSet);
}

// For clears that start on this side. Loading a state uses the internal variant instead, so that
// the back end is not told to clear while its own state is being shown.
void KeyframeScrubberScrollView::clearAllKeyframesAndMoments() {
  clearAllKeyframesAndMomentsInternalWithTrimNotification(true);
  if (auto backend = keyframeBackendDelegate()) backend->clearAll();
}

// Views and constraints are removed while the nodes are still in the maps, then the maps are
// emptied. The flag concerns the trim alone; no other notice is sent from here. Tagora marks are
// kept.
void KeyframeScrubberScrollView::clearAllKeyframesAndMomentsInternalWithTrimNotification(bool notify) {
  for (const auto& [key, node] : keyframes_) removeViewAndConstraintsForNode(node);
  for (const auto& [key, node] : moments_) removeViewAndConstraintsForNode(node);
  keyframes_.clear();
  moments_.clear();
  clearTrimWithTrimNotification(notify);
  if (initialDuration_.isValid()) {
    // The strip returns to the clip's length without moments.
    setDurationInternal(initialDuration_);
    // The constant and the frame are both set, so the strip has its new width at once without
    // waiting for a layout pass.
    widthConstraint_->setConstant(scrubberWidthForDuration(initialDuration_));
    Rect frame = internalView_->frame();
    frame.size.width = widthConstraint_->constant();
    internalView_->setFrame(frame);
  }
}

bool KeyframeScrubberScrollView::anyActiveElements() const {
  return !keyframes_.empty() || !moments_.empty() || startTrimElement || endTrimElement;
}

// Keyframe markers and Tagora marks.

void KeyframeScrubberScrollView::addKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  if (!keyframe) return;
  addKeyframeAtOffset(elementOffsetForTime(keyframe->presentationTime()), keyframe);
}

// Gives the marker two looks. In keyframe mode it is centred on the strip at 0.95 of the pattern's
// height; in the other three editing modes it sits on the top edge at 0.38. With a pattern 40 high
// that is 38 and 15.2. The position constraint is kept out of the mode lists because it holds in
// each of these modes.
void KeyframeScrubberScrollView::addKeyframeAtOffset(double offset, const std::shared_ptr<CocoaKeyframe>& keyframe) {
  if (!keyframe || !internalView_) return;
  auto node = ElementNode::create();
  auto marker = CircleImageView::create();
  marker->setTranslatesAutoresizingMaskIntoConstraints(false);
  marker->setWantsLayer(true);
  marker->layer()->setBackgroundColor(Color::white());
  marker->setTapDelegate(std::static_pointer_cast<CircleImageTapDelegate>(self()));
  marker->setImage(platform::Image::named("Keyframe", OmniraKitBundle::bundle().get()).tinted(kAccentBlue));
  internalView_->addSubview(marker);
  platform::View* strip = stripView();
  platform::View* pattern = stripPatternView();
  // The offset counts from the strip's left edge to the marker's centre, which is the same scale
  // getElementForMode() compares with.
  auto position = marker->centerXAnchor().constraintEqualToAnchor(strip->leftAnchor(), offset);
  const Constraints keyframeSet = {marker->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
                                   marker->widthAnchor().constraintEqualToAnchor(marker->heightAnchor()),
                                   marker->heightAnchor().constraintEqualToAnchor(pattern->heightAnchor(), 0.95, 0)};
  const Constraints otherSet = {marker->centerYAnchor().constraintEqualToAnchor(strip->topAnchor()),
                                marker->widthAnchor().constraintEqualToAnchor(marker->heightAnchor()),
                                marker->heightAnchor().constraintEqualToAnchor(pattern->heightAnchor(), 0.38, 0)};
  LayoutConstraint::activateConstraints(keyframeSet);
  position->setActive(true);
  appendAll(keyframeModeConstraints, keyframeSet);
  for (const auto& list : {momentModeConstraints, trimModeConstraints, easingEditModeConstraints})
    appendAll(list, otherSet);
  node->setKeyframe(keyframe);
  node->setCircleView(marker);
  node->setPositionConstraint(position);
  node->keyframeModeConstraints() = keyframeSet;
  node->momentModeConstraints() = otherSet;
  // One node per keyframe key, and this key is how later updates, deletions and neighbours find
  // it. The view and the position are set before placeElements(), which skips a node lacking
  // either.
  keyframes_[keyframe->keyframeKey()] = node;
  placeElements();
}

// Takes over the new data at once but returns a move as an update instead of applying it, so the
// caller can animate it. Null means an unknown or zero key, or that the time is unchanged; new
// data is stored in that last case too.
KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  if (!keyframe || keyframe->keyframeKey() == 0) return nullptr;
  auto it = keyframes_.find(keyframe->keyframeKey());
  if (it == keyframes_.end() || !it->second) return nullptr;
  const ElementNodePtr& node = it->second;
  const std::shared_ptr<CocoaKeyframe> stored = node->keyframe();
  KeyframeScrollViewUpdatesPtr updates;
  // The comparisons need the old keyframe, so setKeyframe() has to stay below them. A marker with
  // no stored keyframe counts as changed.
  if (!stored || stored->presentationTime() != keyframe->presentationTime()) {
    updates = std::make_shared<KeyframeScrollViewUpdates>();
    updates->addConstraintConstantUpdate(node->positionConstraint(), elementOffsetForTime(keyframe->presentationTime()));
  }
  // A different next key means the bar to the right leads to another marker. It is only flagged
  // here and rebuilt later in transitionCheck().
  if (!stored || stored->nextKey() != keyframe->nextKey()) node->setEasingTransitionDirty(true);
  node->setKeyframe(keyframe);
  return updates;
}

// Removes the marker at once, without animation. The previous marker's transition ended here, so
// it is flagged for transitionCheck() to join it to its new neighbour. The local copy of the node
// keeps it alive until the end of the method.
void KeyframeScrubberScrollView::deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  if (!keyframe || keyframe->keyframeKey() == 0) return;
  auto it = keyframes_.find(keyframe->keyframeKey());
  if (it == keyframes_.end()) return;
  ElementNodePtr node = it->second;
  if (node && node->keyframe() && node->keyframe()->previousKey() != 0) {
    auto previous = keyframes_.find(node->keyframe()->previousKey());
    if (previous != keyframes_.end() && previous->second) previous->second->setEasingTransitionDirty(true);
  }
  removeViewAndConstraintsForNode(node);
  keyframes_.erase(it);
}

// An invalid, non-numeric or negative range means the trim was cleared, so existing handles go and
// the notice is sent. A duration of 0 is accepted. A valid range moves existing handles but does
// not create them: with one missing, it returns null.
KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::updateTrimRange(platform::media::TimeRange range) {
  const bool valid = range.start.isValid() && range.duration.isValid() && range.duration.isNumeric() &&
                     range.duration.value() >= 0;
  if (!valid) {
    if (startTrimElement || endTrimElement) clearTrimWithTrimNotification(true);
    return nullptr;
  }
  if (!startTrimElement || !endTrimElement) return nullptr;
  // Both ends move: the start handle, the offsets, the section and the scroll limit stay in step.
  auto updates = std::make_shared<KeyframeScrollViewUpdates>();
  const double start = elementOffsetForTime(range.start);
  const double end = elementOffsetForTime(range.end());
  // The stored offsets change immediately while the handles move with the batch. The length label
  // reads these offsets when the batch is applied, so they must be ready by then.
  trimStartOffset_ = start;
  trimEndOffset_ = end;
  updates->addConstraintConstantUpdate(startTrimElement->positionConstraint(), start);
  updates->addConstraintConstantUpdate(endTrimElement->positionConstraint(), end);
  updates->setActiveSectionStart(start);
  updates->setActiveSectionEnd(end);
  return updates;
}

// The position is not activated here: updateTagoraNodes() does it along with the set for the
// current mode, so the node must be in tagoraNodes_ before that call. The position is fixed when
// the mark is added, from the time given.
void KeyframeScrubberScrollView::addTagoraAtTime(Time time) {
  if (!internalView_) return;
  auto node = ElementNode::create();
  auto mark = CircleImageView::create();
  mark->setTranslatesAutoresizingMaskIntoConstraints(false);
  mark->setWantsLayer(true);
  mark->layer()->setBackgroundColor(kTagoraOrange);
  mark->setTapDelegate(std::static_pointer_cast<CircleImageTapDelegate>(self()));
  mark->setImage(platform::Image::named("Tagora", OmniraKitBundle::bundle().get()).tinted(Color::white()));
  mark->setImageWidthMultiplier(0.67);
  internalView_->addSubview(mark);
  platform::View* strip = stripView();
  auto position = mark->centerXAnchor().constraintEqualToAnchor(strip->leftAnchor(), elementOffsetForTime(time));
  const Constraints playback = {mark->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
                                mark->widthAnchor().constraintEqualToAnchor(mark->heightAnchor()),
                                mark->heightAnchor().constraintEqualToConstant(20)};
  // Hides the mark by height 0, and the width follows the height. One set serves moment, keyframe
  // and trim mode, and it also goes into the easing list, for which the node keeps no set of its
  // own.
  const Constraints hidden = {mark->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
                              mark->widthAnchor().constraintEqualToAnchor(mark->heightAnchor()),
                              mark->heightAnchor().constraintEqualToConstant(0)};
  for (const auto& list : {momentModeConstraints, trimModeConstraints, easingEditModeConstraints, keyframeModeConstraints})
    appendAll(list, hidden);
  appendAll(playbackModeConstraints, playback);
  node->setCircleView(mark);
  node->setPositionConstraint(position);
  node->keyframeModeConstraints() = hidden;
  node->momentModeConstraints() = hidden;
  node->trimModeConstraints() = hidden;
  node->playbackModeConstraints() = playback;
  tagoraNodes_.push_back(node);
  updateTagoraNodes();
  placeElements();
}

void KeyframeScrubberScrollView::removeAllTagoras() {
  for (const ElementNodePtr& node : tagoraNodes_) {
    if (!node) continue;
    deactivateTagoraConstraints(*node);
    removeAll(momentModeConstraints, node->momentModeConstraints());
    removeAll(trimModeConstraints, node->trimModeConstraints());
    // The easing list was given the shared hidden set, so the keyframe set names the right
    // constraints here.
    removeAll(easingEditModeConstraints, node->keyframeModeConstraints());
    removeAll(keyframeModeConstraints, node->keyframeModeConstraints());
    removeAll(playbackModeConstraints, node->playbackModeConstraints());
    node->removeViewFromSuperview();
  }
  tagoraNodes_.clear();
}

// Loading a state.

void KeyframeScrubberScrollView::loadInitialState(const std::shared_ptr<CocoaKeyframingState>& state) {
  if (!state) return;
  clearAllKeyframesAndMomentsInternalWithTrimNotification(false);
  if (state->endTime()) setDuration(*state->endTime());
  // This is the length that a later clear goes back to, while endTime is the length shown now. An
  // absent or invalid value keeps the earlier one.
  if (state->originalEndTime() && state->originalEndTime()->isValid()) initialDuration_ = *state->originalEndTime();
  if (state->moments())
    for (const auto& moment : *state->moments()) addMoment(moment, true);
  if (state->keyframes())
    for (const auto& keyframe : *state->keyframes()) addKeyframe(keyframe);
  transitionCheck();
  if (state->trimStartTime() && state->trimEndTime()) {
    startTrimWithOffset(elementOffsetForTime(*state->trimStartTime()), nullptr);
    endTrimWithOffset(elementOffsetForTime(*state->trimEndTime()), false, nullptr);
    if (startTrimElement && endTrimElement) {
      // Read back from the handles and not from the state, so the section matches where the
      // handles really ended up.
      internalView_->updateActiveSectionStart(startTrimElement->positionConstraint()->constant());
      internalView_->updateActiveSectionEnd(endTrimElement->positionConstraint()->constant());
    }
    if (currentMode_ != 3) unlockTrimConstraintsForKeyframingEdit();
    if (auto scrub = scrubberScrollViewDelegate()) scrub->userScrubbedToPercent(trimStartPercent());
  }
}

// Update batches.

KeyframeScrollViewUpdatesPtr KeyframeScrubberScrollView::getUpdatesFromModificationResult(const Result& result) {
  if (!result || result->error()) return nullptr;
  const CocoaKeyframingModificationParser parser(result);
  auto updates = std::make_shared<KeyframeScrollViewUpdates>();
  // Deletions run before additions, so a keyframe deleted and added under the same key ends up
  // present. Updates follow the additions, so they can find a marker that was just added.
  if (parser.deletedKeyframes())
    for (const auto& k : *parser.deletedKeyframes()) deleteKeyframe(k);
  if (parser.deletedMoments())
    for (const auto& m : *parser.deletedMoments()) {
      updates->momentAddOrDelete = true;
      updates->addChangesFromUpdate(deleteMoment(m).get());
    }
  if (parser.addedMoments())
    for (const auto& m : *parser.addedMoments()) {
      updates->momentAddOrDelete = true;
      updates->addChangesFromUpdate(addMoment(m, false).get());
    }
  if (parser.addedKeyframes())
    for (const auto& k : *parser.addedKeyframes()) addKeyframe(k);
  if (parser.updatedEndTime()) {
    // The total duration is set before the width is worked out, since the width is taken from
    // totalDuration_.
    setDurationInternal(*parser.updatedEndTime());
    updates->addConstraintConstantUpdate(widthConstraint_, scrubberWidthForDuration(totalDuration_));
  }
  if (parser.updatedMoments())
    for (const auto& m : *parser.updatedMoments()) {
      updates->momentUpdate = true;
      updates->addChangesFromUpdate(updateMoment(m).get());
    }
  if (parser.updatedKeyframes())
    for (const auto& k : *parser.updatedKeyframes()) updates->addChangesFromUpdate(updateKeyframe(k).get());
  if (parser.trimTimeChange()) updates->addChangesFromUpdate(updateTrimRange(parser.trimTimeRange()).get());
  // Runs once after the keyframe changes, when the map is complete, so a marker touched by several
  // changes has its transition rebuilt one time.
  transitionCheck();
  return updates;
}

// Shows a result with animation, in one or two steps. If the batch has an offset to shift to, the
// strip scrolls there first, reported as a drag, and the elements move afterwards. Without updates
// the completion still runs. The return value is true in each case and says nothing about the
// edit.
bool KeyframeScrubberScrollView::updateFromModificationResult(const Result& result,
                                                              DraggableClipView::Completion completion) {
  KeyframeScrollViewUpdatesPtr updates = getUpdatesFromModificationResult(result);
  if (!updates) {
    if (completion) completion();
    return true;
  }
  auto scrub = scrubberScrollViewDelegate();
  if (updates->momentAddOrDelete && scrub) scrub->momentInsert(true);
  if (updates->hasOffsetToShiftTo()) {
    if (scrub) scrub->startingDrag();
    std::weak_ptr<KeyframeScrubberScrollView> weakSelf = self();
    setOffset(updates->momentDeleteOffsetToShiftTo, [weakSelf, updates, completion = std::move(completion)] {
      auto s = weakSelf.lock();
      if (!s) return;
      if (auto d = s->scrubberScrollViewDelegate()) {
        // Read after the scroll has ended, so the delegate learns where the strip came to rest.
        d->userScrubbedToPercent(s->animationIndependentCurrentPercent());
        d->endingDrag();
      }
      s->processUpdates(updates, 0.5, completion);
    });
  } else {
    processUpdates(updates, 0.5, std::move(completion));
  }
  return true;
}

// The batch is shared with the completion callback, so the views and constraints it names stay
// alive until the animation ends and they can be taken away.
void KeyframeScrubberScrollView::processUpdates(const KeyframeScrollViewUpdatesPtr& updates, double duration,
                                                DraggableClipView::Completion completion) {
  std::weak_ptr<KeyframeScrubberScrollView> weakSelf = self();
  platform::AnimationContext::runAnimationGroup(
      [this, updates, duration](platform::AnimationContext& context) {
        context.setDuration(duration);
        context.setTimingFunction(platform::TimingFunction::EaseInEaseOut);
        animationBlockForUpdates(*updates);
      },
      [weakSelf, updates, completion = std::move(completion)] {
        if (auto s = weakSelf.lock()) s->completionBlockForUpdates(*updates, completion);
      });
}

// Constraint constants come first, because placeElements() at the end computes the frames from
// them. Views listed for removal are still there at this point, so they can fade out;
// completionBlockForUpdates() removes them.
void KeyframeScrubberScrollView::animationBlockForUpdates(const KeyframeScrollViewUpdates& updates) {
  for (const auto& u : updates.constantUpdates)
    if (u.constraint) u.constraint->setConstant(u.newConstant);
  for (const auto& u : updates.alphaUpdates)
    if (u.viewToChangeAlpha) u.viewToChangeAlpha->setAlphaValue(u.newAlphaValue);
  // The strip's active section follows a changed trim range within the same animation.
  if (updates.activeSectionStartToUpdateTo) internalView_->updateActiveSectionStart(*updates.activeSectionStartToUpdateTo);
  if (updates.activeSectionEndToUpdateTo) internalView_->updateActiveSectionEnd(*updates.activeSectionEndToUpdateTo);
  // With both trim points down the current position may now lie outside the new range. The scroll
  // insets are redone only when the clamp reports a change, while the length label is refreshed
  // either way.
  if (updates.activeSectionEndToUpdateTo && bothTrimPointsDown_) {
    if (clampScrollPercentToTrimRange()) dragClipView_->setTrimModeOn(true, calculateTrimInsets());
    updateTrimDurationLabelForTime(timeOfWidth(trimEndOffset_ - trimStartOffset_));
  }
  placeElements();
}

// The clean-up that must wait for the animation. Constraints are switched off before their views
// leave, then dropped from the mode lists so that a later mode change does not bring them back.
void KeyframeScrubberScrollView::completionBlockForUpdates(const KeyframeScrollViewUpdates& updates,
                                                           const DraggableClipView::Completion& completion) {
  LayoutConstraint::deactivateConstraints(updates.constraintsToDeactivate);
  for (const auto& view : updates.viewsToRemove)
    if (view) view->removeFromSuperview();
  removeAll(keyframeModeConstraints, updates.keyframeModeConstraintsToRemove);
  removeAll(trimModeConstraints, updates.trimModeConstraintsToRemove);
  removeAll(momentModeConstraints, updates.momentModeConstraintsToRemove);
  removeAll(easingEditModeConstraints, updates.easingEditModeConstraintsToRemove);
  updateCursorRects();
  auto scrub = scrubberScrollViewDelegate();
  if (updates.momentAddOrDelete && scrub) scrub->momentInsert(false);
  // Moments that came, went or changed length can shift what lies under the centre line, so the
  // button's edit state is worked out again here.
  if ((updates.momentUpdate || updates.momentAddOrDelete) && scrub)
    scrub->enableEditMode(elementForModeOnPercent(currentMode_, currentPercent()));
  if (completion) completion();
}

// The variant for dragging, where an animation per step would lag behind the pointer. It does not
// carry out the removals listed in a batch, so use it for results that move or resize elements, as
// dragMoment() does.
bool KeyframeScrubberScrollView::updateJustConstraintsFromModificationResult(const Result& result) {
  KeyframeScrollViewUpdatesPtr updates = getUpdatesFromModificationResult(result);
  if (!updates) return true;
  processJustConstraintsFromUpdates(*updates);
  if (updates->momentUpdate)
    if (auto scrub = scrubberScrollViewDelegate()) scrub->updateCurrentPercentLabel();
  return true;
}

// Applies the batch at once. In contrast to the animated path it also reports moved trim points to
// the back end, with resultOfDrag false, and refreshes their time labels.
void KeyframeScrubberScrollView::processJustConstraintsFromUpdates(const KeyframeScrollViewUpdates& updates) {
  for (const auto& u : updates.constantUpdates)
    if (u.constraint) u.constraint->setConstant(u.newConstant);
  for (const auto& u : updates.alphaUpdates)
    if (u.viewToChangeAlpha) u.viewToChangeAlpha->setAlphaValue(u.newAlphaValue);
  double width = 1.0;
  // Percent and width are fetched in one call and used as a pair, so the element lookup does not
  // mix a position with a width from another moment.
  const double percent = currentPercentAndWidth(&width);
  if (auto scrub = scrubberScrollViewDelegate())
    scrub->enableEditMode(elementForModeOnPercentForWidth(currentMode_, percent, width));
  if (updates.activeSectionStartToUpdateTo) {
    internalView_->updateActiveSectionStart(*updates.activeSectionStartToUpdateTo);
    const Time t = trimStartTime();
    if (auto backend = keyframeBackendDelegate()) backend->trimTimeUpdated(t, true, false);
    updateTrimTimeLabelStartForTime(true, t);
  }
  if (updates.activeSectionEndToUpdateTo) {
    internalView_->updateActiveSectionEnd(*updates.activeSectionEndToUpdateTo);
    const Time t = trimEndTime();
    if (auto backend = keyframeBackendDelegate()) backend->trimTimeUpdated(t, false, false);
    updateTrimTimeLabelStartForTime(false, t);
    updateTrimDurationLabelForTime(timeOfWidth(trimEndOffset_ - trimStartOffset_));
    if (clampScrollPercentToTrimRange()) dragClipView_->setTrimModeOn(true, calculateTrimInsets());
  }
  placeElements();
  updateCursorRects();
}

// Rebuilds flagged transitions and skips the others. The neighbour is looked up by key; a next key
// of 0 or one not in the map leaves it null, which is what createTransitionBetweenFirstKeyframe()
// gets for the last keyframe.
void KeyframeScrubberScrollView::transitionCheck() {
  for (const auto& [key, node] : keyframes_) {
    if (!node || !node->easingTransitionDirty()) continue;
    ElementNodePtr next;
    if (node->keyframe() && node->keyframe()->nextKey() != 0) {
      auto it = keyframes_.find(node->keyframe()->nextKey());
      if (it != keyframes_.end()) next = it->second;
    }
    createTransitionBetweenFirstKeyframe(node, next);
  }
}

// Frames from the records: the markers' and handles' places on the strip in the document view.
void KeyframeScrubberScrollView::placeElements() {
  platform::View* strip = stripView();
  platform::View* pattern = stripPatternView();
  if (!strip || !pattern || !internalView_) return;
  // The strip's left edge in the document view. Position constants count from the strip, so a
  // constant of 100 lands at x 140 here.
  const double stripLeft = 40;
  // Flips the strip's bottom-up frame into a top-down value: in a document 100 high, a strip at y
  // 10 with height 50 has its top at 40.
  const double stripTop = internalView_->bounds().size.height - (strip->frame().y + strip->bounds().size.height);
  const double stripHeight = strip->bounds().size.height;
  // The size comes from whichever height constraint is active: a share of the pattern's height if
  // it refers to another view, otherwise a plain constant. With none active it is 0, which makes
  // the element vanish.
  auto activeHeight = [&](const ElementNodePtr& node) {
    for (const auto* set : {&node->keyframeModeConstraints(), &node->momentModeConstraints(),
                            &node->playbackModeConstraints()})
      for (const auto& c : *set)
        if (c->isActive() && c->firstAttribute() == platform::LayoutAttribute::Height)
          return c->secondItem() ? c->multiplier() * pattern->bounds().size.height + c->constant() : c->constant();
    return 0.0;
  };
  auto place = [&](const ElementNodePtr& node) {
    if (!node || !node->view() || !node->positionConstraint()) return;
    const double h = activeHeight(node);
    const double x = stripLeft + node->positionConstraint()->constant();
    // An active link to the strip's top edge in the moment set marks the small look, whose centre
    // sits on that edge. Otherwise the centre is at mid-height.
    const bool onTop = std::any_of(node->momentModeConstraints().begin(), node->momentModeConstraints().end(),
                                   [&](const LayoutConstraintPtr& c) {
                                     return c->isActive() && c->secondAttribute() == platform::LayoutAttribute::Top;
                                   });
    const double cy = onTop ? stripTop : stripTop + stripHeight * 0.5;
    node->view()->setFrame(Rect{x - h * 0.5, cy - h * 0.5, {h, h}});
  };
  for (const auto& [key, node] : keyframes_) place(node);
  for (const ElementNodePtr& node : tagoraNodes_) place(node);
  for (const ElementNodePtr& node : {startTrimElement, endTrimElement}) {
    if (!node || !node->view() || !node->positionConstraint()) continue;
    const double w = 12 + 12;  // the bar and its padding on both sides
    node->view()->setFrame(Rect{stripLeft + node->positionConstraint()->constant() - w * 0.5, stripTop, {w, stripHeight}});
  }
  // The time bubbles above their handles, the frame bars and the length label between them.
  auto placeBubble = [&](const ElementNodePtr& node, const platform::ViewPtr& bubble,
                         const std::shared_ptr<platform::Label>& label) {
    if (!node || !bubble || !label || !node->positionConstraint()) return;
    const platform::Size fitted = label->fittingSize();
    const double x = stripLeft + node->positionConstraint()->constant();
    bubble->setFrame(Rect{x - (fitted.width + 16) * 0.5, stripTop - 4 - 30, {fitted.width + 16, 30}});
    label->setFrame(Rect{8, 15 - fitted.height * 0.5, fitted});
  };
  placeBubble(startTrimElement, startTrimTimeBackgroundView, startTrimTimeLabel);
  placeBubble(endTrimElement, endTrimTimeBackgroundView, endTrimTimeLabel);
  if (startTrimElement && endTrimElement && topTrimView && bottomTrimView) {
    const double a = stripLeft + startTrimPosition(), b = stripLeft + endTrimPosition();
    const bool open = middleTrimOpenHeight && middleTrimOpenHeight->isActive();
    // Open, the two bars frame the strip: at height 50 the middle is 40 high, so the bars cover 0
    // to 5 and 45 to 50. Closed, the middle is 0 and the bars meet at mid-height. The lower bound
    // of 0 protects a strip less than 10 high.
    const double middle = open ? std::max(0.0, stripHeight - 10) : 0;
    const double middleTop = stripTop + (stripHeight - middle) * 0.5;
    topTrimView->setFrame(Rect{a, middleTop - 5, {std::max(0.0, b - a), 5}});
    bottomTrimView->setFrame(Rect{a, middleTop + middle, {std::max(0.0, b - a), 5}});
    if (middleTrimView) middleTrimView->setFrame(Rect{a + 6, middleTop, {std::max(0.0, b - a - 12), middle}});
    if (trimDurationLabel) {
      const platform::Size fitted = trimDurationLabel->fittingSize();
      trimDurationLabel->setFrame(
          Rect{b - 6 - 8 - fitted.width, stripTop + stripHeight * 0.5 + 2 - 10, {fitted.width, 20}});
    }
  }

  // Inside the strip's clipping view and the strip (both unflipped, y up from the bottom).
  const Rect s = strip->frame();
  // Looks at the first constraint only, which is enough as long as a set is switched on and off as
  // a whole.
  auto isActive = [](const Constraints& set) { return !set.empty() && set.front()->isActive(); };
  for (const auto& [key, node] : moments_) {
    if (!node || !node->backgroundView || !node->positionConstraint() || !node->backgroundWidthConstraint) continue;
    // Outside moment mode a moment shrinks to a low band along the strip's bottom edge, 7.5 high
    // on a strip of 50.
    const double h = isActive(node->momentModeConstraints()) ? s.size.height : s.size.height * 0.15;
    const double y = s.y;
    const double x = s.x + node->positionConstraint()->constant();
    const double w = std::max(0.0, node->backgroundWidthConstraint->constant());
    node->backgroundView->setFrame(Rect{x, y, {w, h}});
    const double hw = node->handleWidthConstraint ? std::max(0.0, node->handleWidthConstraint->constant()) : 0;
    // The drag handle sits inside the moment at its right end, so its right edge moves as the
    // length changes.
    if (node->view()) node->view()->setFrame(Rect{x + w - hw, y, {hw, h}});
    if (auto label = std::dynamic_pointer_cast<platform::Label>(node->durationLabel)) {
      const platform::Size fitted = label->fittingSize();
      label->setFrame(Rect{x + w - hw - 8 - fitted.width, y + h * 0.5 + 2 - 5, {fitted.width, 10}});
    }
  }
  // Takes the right end of a transition from the next marker's frame, less the strip's left edge
  // to get from document to strip coordinates. The markers must already be placed, so this has to
  // stay after their loop. With no linked marker it gives 0.
  auto markerCentre = [&](const LayoutConstraintPtr& link) {
    const platform::View* marker = link ? link->secondItem() : nullptr;
    return marker ? marker->frame().x + marker->frame().size.width * 0.5 - stripLeft : 0.0;
  };
  for (const auto& [key, node] : keyframes_) {
    if (!node || !node->transitionView || !node->positionConstraint()) continue;
    const double left = node->positionConstraint()->constant();
    const double right = markerCentre(node->transitionRightLinkConstraint);
    const double barHeight = node->transitionHeightConstraintKeyframeMode->isActive() ? 5 : 0;
    // If the right end is not beyond the left, as with a missing neighbour, the width is held at 0
    // instead of turning negative. The bar is 5 high in keyframe mode and 0 otherwise.
    node->transitionView->setFrame(Rect{left, s.size.height * 0.5 - barHeight * 0.5, {std::max(0.0, right - left), barHeight}});
    if (node->easingEditTransitionView) {
      // The easing band covers the strip's full height while its showing constraint is active and
      // has height 0 at other times, over the same span as the bar.
      const double bandHeight = node->easingEditTransitionHeightConstraintShowing->isActive() ? s.size.height : 0;
      node->easingEditTransitionView->setFrame(
          Rect{left, s.size.height * 0.5 - bandHeight * 0.5, {std::max(0.0, right - left), bandHeight}});
    }
  }
}
