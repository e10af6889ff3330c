// The trim range on the strip: placing its points, the handles, bubbles, frame and length label,
// dragging the handles, the trim queries and clearing.
#include <algorithm>
#include <cmath>

#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "OmniraKit/Timeline/PaddedElementView.h"
#include "OmniraKit/Timeline/TimelineTimeText.h"
#include "platform/ui/AnimationContext.h"

using platform::Color;
using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::Rect;
using platform::View;
using platform::ViewPtr;
using Time = platform::media::Time;
using TimeRange = platform::media::TimeRange;

namespace {

// Builds a trim in two steps. The first point creates a handle, a bubble and a provisional band;
// the second creates the other handle, sorts the two by position and replaces the band with a
// frame. The offsets are measured along the strip, with -1 for a point not yet set, and
// bothTrimPointsDown_ decides whether the time and percent queries report a range. Dragging a
// handle keeps its offset, constraint, active section and backend time in step. Clearing resets
// the state before the views go, so delegates told about it already read an absent trim.
constexpr Color kAccentBlue = KeyframeScrubberScrollView::kAccent;
constexpr Color kBandBlue{23 / 255.0, 176 / 255.0, 253 / 255.0, 0.7};
constexpr Color kGripTeal = Color::rgb255(1, 127, 170);

ViewPtr layerView(Color color, double cornerRadius) {
  auto view = PassthroughView::create();
  view->setWantsLayer(true);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->layer()->setBackgroundColor(color);
  view->layer()->setCornerRadius(cornerRadius);
  return view;
}

std::shared_ptr<platform::Label> bubbleLabel() {
  auto label = std::make_shared<platform::Label>();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setAlignment(platform::TextAlignment::Center);
  label->setTextColor(Color::white());
  label->setFontSize(12);
  // Digits of equal width keep the text from jittering as the time changes, which matters because
  // the bubble's width is fixed once in makeTrimBubble.
  label->setMonospacedDigits(true);
  return label;
}

}  // namespace

// One entry point for both points: the first call sets the start, the second the end. With both
// set, a further call changes nothing and reports false.
void KeyframeScrubberScrollView::addTrimPointWithCompletion(TrimCompletion completion) {
  const double offset = elementOffsetForPercent(currentPercent());
  if (trimStartOffset_ < 0) {
    startTrimWithOffset(offset, std::move(completion));
  } else if (trimEndOffset_ < 0) {
    endTrimWithOffset(offset, true, std::move(completion));
  } else if (completion) {
    completion(false);
  }
}

// Builds one handle centred on the given strip offset and registers its constraints for clearing.
// It does not know whether it is the start or the end; the caller decides by the field it stores
// the node in.
ElementNodePtr KeyframeScrubberScrollView::makeTrimHandle(double offset) {
  auto node = ElementNode::create();
  auto handle = PaddedElementView::create();
  handle->setPadding(6);
  handle->setTranslatesAutoresizingMaskIntoConstraints(false);
  internalView_->addSubview(handle);
  const ViewPtr& bar = handle->internalView();
  bar->setWantsLayer(true);
  bar->layer()->setBackgroundColor(kAccentBlue);
  bar->layer()->setCornerRadius(2);
  auto grip = layerView(kGripTeal, 1);
  bar->addSubview(grip);
  LayoutConstraint::activateConstraints({grip->centerXAnchor().constraintEqualToAnchor(bar->centerXAnchor()),
                                         grip->centerYAnchor().constraintEqualToAnchor(bar->centerYAnchor()),
                                         grip->widthAnchor().constraintEqualToConstant(2),
                                         grip->heightAnchor().constraintEqualToConstant(16)});
  View* strip = stripView();
  // The constant of this constraint is the handle's offset from the strip's left edge. Dragging
  // changes that constant, and startTrimPosition and endTrimPosition read it back.
  auto position = bar->centerXAnchor().constraintEqualToAnchor(strip->leftAnchor(), offset);
  const Constraints barConstraints = {bar->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
                                      bar->widthAnchor().constraintEqualToConstant(12),
                                      bar->heightAnchor().constraintEqualToAnchor(strip->heightAnchor()), position};
  LayoutConstraint::activateConstraints(barConstraints);
  // The bar's constraints tie it to the strip, which outlives the handle, so they are recorded for
  // clearTrimUIWithTrimNotification to deactivate. Those of the grip stay inside the handle and
  // are not listed.
  trimUIConstraints.insert(trimUIConstraints.end(), barConstraints.begin(), barConstraints.end());
  node->setElementView(handle);
  node->setPositionConstraint(position);
  return node;
}

// Creates the time bubble for one end, transparent until a drag shows it. Its place is left open
// here, because which handle it belongs to is settled once both points are down.
void KeyframeScrubberScrollView::makeTrimBubble(bool start) {
  auto bubble = layerView(kAccentBlue, 15);
  bubble->setAlphaValue(0);
  auto label = bubbleLabel();
  bubble->addSubview(label);
  internalView_->addSubview(bubble);
  (start ? startTrimTimeBackgroundView : endTrimTimeBackgroundView) = bubble;
  (start ? startTrimTimeLabel : endTrimTimeLabel) = label;
  // The text is written through the field assigned just above, so that assignment has to come
  // first. The zero time serves as the sample for measuring: a fitted width of 40 gives a bubble
  // 56 wide, which leaves 8 on either side.
  updateTrimTimeLabelStartForTime(start, Time::zero());
  label->sizeToFit();
  const platform::Size fitted = label->fittingSize();
  LayoutConstraint::activateConstraints({bubble->widthAnchor().constraintEqualToConstant(fitted.width + 16),
                                         bubble->heightAnchor().constraintEqualToConstant(30),
                                         label->centerXAnchor().constraintEqualToAnchor(bubble->centerXAnchor()),
                                         label->centerYAnchor().constraintEqualToAnchor(bubble->centerYAnchor()),
                                         label->widthAnchor().constraintEqualToConstant(fitted.width),
                                         label->heightAnchor().constraintEqualToConstant(fitted.height)});
}

// Puts down the first point and opens the phase in which the range follows the current position.
// The band begins with no width, and updateCenterTrim stretches it from there.
void KeyframeScrubberScrollView::startTrimWithOffset(double offset, TrimCompletion completion) {
  if (!internalView_) return;
  trimStartOffset_ = offset;
  trimDragActive_ = true;
  startTrimElement = makeTrimHandle(offset);
  makeTrimBubble(true);

  trimCenterView = layerView(kBandBlue, 0);
  internalView_->addSubview(trimCenterView);
  trimCenterView->setFrame(Rect{offset, trimCenterYPosition(), {0, 10}});
  internalView_->updateActiveSectionStartEnd(offset, offset);

  if (auto backend = keyframeBackendDelegate()) backend->trimStartedAtTime(timeForElementOffset(trimStartOffset_));
  if (completion) completion(true);
}

// Measures the strip's centre from the opposite edge of the internal view, then subtracts 5, half
// the band's height of 10. With an internal height of 100 and a strip at 20 that is 40 high, the
// result is 100 - 40 - 5 = 55, so the band spans 55 to 65 around 60.
double KeyframeScrubberScrollView::trimCenterYPosition() const {
  const View* strip = stripView();
  if (!strip || !internalView_) return 0;
  return internalView_->bounds().size.height - (strip->frame().y + strip->bounds().size.height * 0.5) - 5;
}

// The width is absolute because the position may move to either side of the first point. Outside
// the phase between the two points it is 0.
double KeyframeScrubberScrollView::currentClipSectionWidth() {
  if (!trimDragActive_) return 0;
  return std::fabs(elementOffsetForPercent(currentPercent()) - trimStartOffset_);
}

void KeyframeScrubberScrollView::updateCenterTrim() {
  if (!trimDragActive_ || !startTrimElement) return;
  const double cur = elementOffsetForPercent(currentPercent());
  const double s = startTrimElement->positionConstraint()->constant();
  // Sorting the two ends keeps the active section in left-to-right order even when the current
  // position lies before the first point.
  const double lo = std::min(cur, s), hi = std::max(cur, s);
  if (trimCenterView) {
    const Rect f = trimCenterView->frame();
    trimCenterView->setFrame(Rect{40 + lo, f.y, {std::fabs(cur - s), f.size.height}});
  }
  internalView_->updateActiveSectionStartEnd(lo, hi);
}

// Needs both handles in place and already in left-to-right order, since the left ends are tied to
// the start handle and the right ends to the end handle. The middle view stays transparent and
// acts as the spacer that holds the top and bottom bars apart.
void KeyframeScrubberScrollView::makeTrimFrame() {
  const View* startBar = std::static_pointer_cast<PaddedElementView>(startTrimElement->elementView())->internalView().get();
  const View* endBar = std::static_pointer_cast<PaddedElementView>(endTrimElement->elementView())->internalView().get();
  auto* sb = const_cast<View*>(startBar);
  auto* eb = const_cast<View*>(endBar);
  topTrimView = layerView(kAccentBlue, 0);
  middleTrimView = layerView(kAccentBlue, 0);
  middleTrimView->setAlphaValue(0);
  bottomTrimView = layerView(kAccentBlue, 0);
  for (const auto& v : {topTrimView, middleTrimView, bottomTrimView}) internalView_->addSubview(v);
  View* strip = stripView();
  middleTrimCollapsedHeight = middleTrimView->heightAnchor().constraintEqualToConstant(0);
  // The 10 taken off leaves room for the two bars of 5. In a strip of height 60 the middle opens
  // to 50, and the bars fill the rest. Collapsed to 0, it lets the two bars meet in the centre,
  // which is where the opening starts.
  middleTrimOpenHeight = middleTrimView->heightAnchor().constraintEqualToAnchor(strip->heightAnchor(), -10);
  middleTrimCollapsedHeight->setActive(true);
  const Constraints frame = {
      topTrimView->leftAnchor().constraintEqualToAnchor(sb->centerXAnchor()),
      topTrimView->rightAnchor().constraintEqualToAnchor(eb->centerXAnchor()),
      topTrimView->heightAnchor().constraintEqualToConstant(5),
      topTrimView->bottomAnchor().constraintEqualToAnchor(middleTrimView->topAnchor()),
      middleTrimView->leftAnchor().constraintEqualToAnchor(sb->rightAnchor()),
      middleTrimView->rightAnchor().constraintEqualToAnchor(eb->leftAnchor()),
      middleTrimView->centerYAnchor().constraintEqualToAnchor(strip->centerYAnchor()),
      bottomTrimView->leftAnchor().constraintEqualToAnchor(sb->centerXAnchor()),
      bottomTrimView->rightAnchor().constraintEqualToAnchor(eb->centerXAnchor()),
      bottomTrimView->heightAnchor().constraintEqualToConstant(5),
      bottomTrimView->topAnchor().constraintEqualToAnchor(middleTrimView->bottomAnchor())};
  LayoutConstraint::activateConstraints(frame);
  trimUIConstraints.insert(trimUIConstraints.end(), frame.begin(), frame.end());

  trimDurationLabel = PassthroughLabel::create();
  trimDurationLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  trimDurationLabel->setAlignment(platform::TextAlignment::Right);
  trimDurationLabel->setFontSize(12);
  trimDurationLabel->setBold(true);
  trimDurationLabel->setMonospacedDigits(true);
  trimDurationLabel->setTextColor(Color::white());
  // Applies a choice that hideTrimDurationLabel may have stored before this label existed.
  trimDurationLabel->setHidden(hideTrimDurationLabel_);
  internalView_->addSubview(trimDurationLabel);
  LayoutConstraint::activateConstraints(
      {trimDurationLabel->rightAnchor().constraintEqualToAnchor(middleTrimView->rightAnchor(), -8),
       trimDurationLabel->centerYAnchor().constraintEqualToAnchor(middleTrimView->centerYAnchor(), 2),
       trimDurationLabel->heightAnchor().constraintEqualToConstant(20)});
  updateTrimDurationLabelForTime(timeOfWidth(trimEndOffset_ - trimStartOffset_));
}

// Puts down the second point and turns the provisional trim into a finished one. Without a first
// point it reports false and changes nothing. The frame opens either in an animation, with
// dragging enabled at its end, or at once.
void KeyframeScrubberScrollView::endTrimWithOffset(double offset, bool animate, TrimCompletion completion) {
  if (!internalView_ || !startTrimElement) {
    if (completion) completion(false);
    return;
  }
  trimEndOffset_ = offset;
  trimDragActive_ = false;
  endTrimElement = makeTrimHandle(offset);
  makeTrimBubble(false);
  // With a first point at 300 and a second at 120, the offsets become 120 and 300 and the handles
  // trade fields along with them.
  if (trimStartOffset_ > trimEndOffset_) {
    // The start is always the left handle; each bubble stays with its own field.
    std::swap(trimStartOffset_, trimEndOffset_);
    std::swap(startTrimElement, endTrimElement);
  }
  updateTrimTimeLabelStartForTime(false, Time::zero());
  endTrimTimeLabel->sizeToFit();
  // The bubbles are anchored after the swap, so the start bubble ends up over the left handle
  // whichever point was set first.
  LayoutConstraint::activateConstraints(
      {startTrimTimeBackgroundView->centerXAnchor().constraintEqualToAnchor(startTrimElement->view()->centerXAnchor()),
       startTrimTimeBackgroundView->bottomAnchor().constraintEqualToAnchor(startTrimElement->view()->topAnchor(), -4),
       endTrimTimeBackgroundView->centerXAnchor().constraintEqualToAnchor(endTrimElement->view()->centerXAnchor()),
       endTrimTimeBackgroundView->bottomAnchor().constraintEqualToAnchor(endTrimElement->view()->topAnchor(), -4)});
  // Must be set before the backend is told: trimStartTime and trimEndTime return an invalid time
  // until then.
  bothTrimPointsDown_ = true;

  if (auto backend = keyframeBackendDelegate()) {
    backend->trimTimeUpdated(trimStartTime(), true, false);
    backend->trimTimeUpdated(trimEndTime(), false, false);
  }
  dragClipView_->setTrimModeOn(true, calculateTrimInsets());
  startTrimElement->setEnabled(true);
  endTrimElement->setEnabled(true);

  if (trimCenterView) trimCenterView->removeFromSuperview();
  trimCenterView.reset();
  makeTrimFrame();
  startTrimElement->updateCursorRects();
  endTrimElement->updateCursorRects();
  if (auto scrub = scrubberScrollViewDelegate()) scrub->trimFinished();

  auto open = [this] {
    // The collapsed height is released before the open one takes over, because the two contradict
    // each other.
    middleTrimCollapsedHeight->setActive(false);
    middleTrimOpenHeight->setActive(true);
  };
  if (animate) {
    // Settles the collapsed frame first, so the layout inside the animation group has a starting
    // point to animate from.
    layoutSubtreeIfNeeded();
    // The end handler holds the view weakly, so the animation does not keep it alive. If the view
    // is gone by then, the caller's completion is not called.
    std::weak_ptr<KeyframeScrubberScrollView> weakSelf = self();
    platform::AnimationContext::runAnimationGroup(
        [this, open](platform::AnimationContext& context) {
          context.setDuration(0.3);
          context.setTimingFunction(platform::TimingFunction::EaseInEaseOut);
          context.setAllowsImplicitAnimation(true);
          open();
          layoutSubtreeIfNeeded();
        },
        [weakSelf, completion = std::move(completion)] {
          auto s = weakSelf.lock();
          if (!s) return;
          // Until now the handles cannot be dragged.
          if (s->startTrimElement) s->startTrimElement->setDraggingDelegate(s);
          // The handles are tested again because the trim may have been cleared while the
          // animation was running.
          if (s->endTrimElement) s->endTrimElement->setDraggingDelegate(s);
          if (completion) completion(true);
        });
    return;
  }
  open();
  startTrimElement->setDraggingDelegate(self());
  endTrimElement->setDraggingDelegate(self());
  // In a mode other than 3 the finished trim is kept but made invisible and unresponsive, until
  // trimInteractionEnabled brings it back.
  if (currentMode_ != 3) {
    fadeTrim(true, false);
    startTrimElement->setEnabled(false);
    endTrimElement->setEnabled(false);
  }
  if (completion) completion(true);
}

void KeyframeScrubberScrollView::updateTrimDurationLabelForTime(Time time) {
  if (trimDurationLabel) trimDurationLabel->setStringValue(TimelineTimeText::trimLength(time.seconds()));
}

void KeyframeScrubberScrollView::hideTrimDurationLabel(bool hide) {
  hideTrimDurationLabel_ = hide;
  if (trimDurationLabel) trimDurationLabel->setHidden(hide);
}

// The second and fourth values are the parts cut off at the left and the right, given as
// negatives. For a width of 1000 and a trim from 200 to 700 they are -200 and -300.
platform::EdgeInsets KeyframeScrubberScrollView::calculateTrimInsets() const {
  return platform::EdgeInsets{0, -trimStartOffset_, 0, -(currentWidth() - trimEndOffset_)};
}

// Sets both points from a time range without animation. The validity check comes first, so a bad
// range leaves an existing trim untouched.
void KeyframeScrubberScrollView::setTrimRange(TimeRange range) {
  const Time end = range.end();
  if (!range.start.isValid() || !end.isValid()) return;
  // A range set over another replaces it: one set of handles, no stale constraints.
  if (startTrimElement || endTrimElement) {
    clearTrimState();
    clearTrimUIWithTrimNotification(false);
  }
  startTrimWithOffset(elementOffsetForTime(range.start), nullptr);
  endTrimWithOffset(elementOffsetForTime(end), false, nullptr);
  if (!startTrimElement || !endTrimElement) return;
  // The first point left the active section empty at the start offset, and setting the second does
  // not widen it, so both ends are written here.
  internalView_->updateActiveSectionStart(startTrimElement->positionConstraint()->constant());
  internalView_->updateActiveSectionEnd(endTrimElement->positionConstraint()->constant());
  // Setting the end point switched the clip's trim mode on; outside mode 3 that is taken back
  // while the range itself remains.
  if (currentMode_ != 3) unlockTrimConstraintsForKeyframingEdit();
  scrollReportingToPercent(percentForElementOffset(trimStartOffset_), nullptr);
}

// Hides the trim through alpha alone, so views, constraints and offsets survive and it can be
// shown again. The time bubbles are not touched here.
void KeyframeScrubberScrollView::fadeTrim(bool fade, bool) {
  // Animated or not, the model holds the end value.
  const double alpha = fade ? 0 : 1;
  for (const ElementNodePtr& node : {startTrimElement, endTrimElement})
    if (node && node->view()) node->view()->setAlphaValue(alpha);
  for (const ViewPtr& view : {trimCenterView, topTrimView, bottomTrimView})
    if (view) view->setAlphaValue(alpha);
  if (trimDurationLabel) trimDurationLabel->setAlphaValue(alpha);
  if (middleTrimView) middleTrimView->setAlphaValue(0);
}

// Releases the clip and nothing else. The offsets and bothTrimPointsDown_ stay, so the queries go
// on reporting the range.
void KeyframeScrubberScrollView::unlockTrimConstraintsForKeyframingEdit() {
  dragClipView_->setTrimModeOn(false, platform::EdgeInsets{});
}

void KeyframeScrubberScrollView::clearTrimWithTrimNotification(bool notify) {
  clearTrimState();
  clearTrimUIWithTrimNotification(notify);
}

// Returns the offsets to -1, which makes addTrimPointWithCompletion start again with a first
// point. The active section gets an end before its start, so it covers no stretch.
void KeyframeScrubberScrollView::clearTrimState() {
  trimStartOffset_ = trimEndOffset_ = -1;
  trimDragActive_ = false;
  bothTrimPointsDown_ = false;
  dragClipView_->setTrimModeOn(false, platform::EdgeInsets{});
  internalView_->updateActiveSectionStartEnd(0, -1);
}

// Removes the views and constraints but not the offsets, which clearTrimState resets. The flag
// controls the backend message alone; the scrubber delegate hears of the reset either way.
void KeyframeScrubberScrollView::clearTrimUIWithTrimNotification(bool notify) {
  LayoutConstraint::deactivateConstraints(trimUIConstraints);
  trimUIConstraints.clear();
  // The loop runs over the addresses of the fields, because resetting copies would leave the
  // members holding removed nodes.
  for (ElementNodePtr* node : {&startTrimElement, &endTrimElement}) {
    if (*node) (*node)->removeViewFromSuperview();
    node->reset();
  }
  for (ViewPtr* view : {&trimCenterView, &topTrimView, &middleTrimView, &bottomTrimView}) {
    if (*view) (*view)->removeFromSuperview();
    view->reset();
  }
  if (trimDurationLabel) trimDurationLabel->removeFromSuperview();
  trimDurationLabel.reset();
  // These two heights are not in trimUIConstraints, so they are dropped here, once the middle view
  // is gone.
  middleTrimCollapsedHeight.reset();
  middleTrimOpenHeight.reset();
  // The transparent bubbles of a cleared trim go too; the next first point makes new ones.
  for (ViewPtr* view : {&startTrimTimeBackgroundView, &endTrimTimeBackgroundView}) {
    if (*view) (*view)->removeFromSuperview();
    view->reset();
  }
  startTrimTimeLabel.reset();
  endTrimTimeLabel.reset();
  if (notify) {
    if (auto backend = keyframeBackendDelegate()) {
      // An invalid time sent for both ends tells the backend that there is no trim any more.
      backend->trimTimeUpdated(Time::invalid(), true, false);
      backend->trimTimeUpdated(Time::invalid(), false, false);
    }
  }
  if (auto scrub = scrubberScrollViewDelegate()) scrub->trimReset();
}

// Handles and queries.

void KeyframeScrubberScrollView::updateTrimTimeLabelStartForTime(bool start, Time time) {
  const auto& label = start ? startTrimTimeLabel : endTrimTimeLabel;
  if (label) label->setStringValue(TimelineTimeText::minutesSeconds(time.seconds()));
}

void KeyframeScrubberScrollView::updateTrimTimeLabelStartVisible(bool start, bool visible) {
  // The bubble is held by its own pointer, which the animation block captures, so a clear in
  // between cannot pull it away.
  ViewPtr bubble = start ? startTrimTimeBackgroundView : endTrimTimeBackgroundView;
  if (!bubble) return;
  platform::AnimationContext::runAnimationGroup(
      [bubble, visible](platform::AnimationContext& context) {
        context.setDuration(0.3);
        context.setTimingFunction(platform::TimingFunction::EaseInEaseOut);
        bubble->setAlphaValue(visible ? 1 : 0);
      },
      nullptr);
}

// The minimum applies while the second point is still open; at other times the answer is true.
bool KeyframeScrubberScrollView::trimLengthLongEnough() {
  if (!trimDragActive_) return true;
  return currentClipSectionWidth() >= minTrimWidth();
}

void KeyframeScrubberScrollView::makeMinTrimWidth() {
  minTrimWidth_ = static_cast<float>(widthOfTime(Time::makeWithSeconds(1, 100)));
}

// Computed on first use and then kept. A change in the scale of the strip takes effect here after
// makeMinTrimWidth has run again.
double KeyframeScrubberScrollView::minTrimWidth() {
  if (!minTrimWidth_) makeMinTrimWidth();
  return *minTrimWidth_;
}

// Reads the handle itself rather than trimStartOffset_, and gives 0 when there is no handle, which
// cannot be told from a handle at the left edge.
double KeyframeScrubberScrollView::startTrimPosition() const {
  return startTrimElement && startTrimElement->positionConstraint() ? startTrimElement->positionConstraint()->constant()
                                                                    : 0;
}

double KeyframeScrubberScrollView::endTrimPosition() const {
  return endTrimElement && endTrimElement->positionConstraint() ? endTrimElement->positionConstraint()->constant() : 0;
}

// Percentages run from 0 to 1, so -1 cannot be mistaken for a real position.
double KeyframeScrubberScrollView::trimStartPercent() const {
  return bothTrimPointsDown_ ? percentForElementOffset(trimStartOffset_) : -1;
}

double KeyframeScrubberScrollView::trimEndPercent() const {
  return bothTrimPointsDown_ ? percentForElementOffset(trimEndOffset_) : -1;
}

Time KeyframeScrubberScrollView::trimStartTime() const {
  return bothTrimPointsDown_ ? timeForElementOffset(trimStartOffset_) : Time::invalid();
}

Time KeyframeScrubberScrollView::trimEndTime() const {
  return bothTrimPointsDown_ ? timeForElementOffset(trimEndOffset_) : Time::invalid();
}

TimeRange KeyframeScrubberScrollView::activeTrimRange() const {
  return bothTrimPointsDown_ ? TimeRange::fromTimeToTime(trimStartTime(), trimEndTime()) : TimeRange::invalid();
}

double KeyframeScrubberScrollView::getTrimDurationSeconds() const {
  return bothTrimPointsDown_ ? timeOfWidthSeconds(trimEndOffset_ - trimStartOffset_) : 0;
}

// Falls back to zero rather than an invalid time, so that without a trim the start is the
// beginning of the timeline.
Time KeyframeScrubberScrollView::getCurrentStartTime() const {
  return bothTrimPointsDown_ ? trimStartTime() : Time::zero();
}

Time KeyframeScrubberScrollView::editingTrimCurrentTime() {
  return currentMode_ == 3 ? currentTime() : Time::invalid();
}

bool KeyframeScrubberScrollView::clampScrollPercentToTrimRange() const {
  return bothTrimPointsDown_ && dragClipView_->trimSectionApplied();
}

bool KeyframeScrubberScrollView::atEndOfScrubber() {
  const double p = currentPercent();
  const double end = bothTrimPointsDown_ ? trimEndPercent() : 1;
  // Allows a hundredth of a second, converted into a share of the duration. At 10 seconds that is
  // 0.001, so 0.9995 counts as the end of an untrimmed timeline. A duration of 0 uses a fixed
  // share and avoids the division. A position past the end gives a negative difference and also
  // counts.
  const double tolerance = totalDurationSeconds_ > 0 ? 0.01 / totalDurationSeconds_ : 0.01;
  return (end - p) < tolerance;
}

// Brings a position outside the trim just within it, by 0.01 of the whole timeline. For a trim
// from 0.2 to 0.7, position 0.1 goes to 0.21 and 0.9 goes to 0.69. A position already inside
// stays, and the completion runs at once.
void KeyframeScrubberScrollView::scrollInsideTrimWithCompletion(DraggableClipView::Completion completion) {
  const double s = trimStartPercent();
  const double cur = internalPercent_;
  double target;
  if (s > cur) {
    target = s + 0.01;
  } else if (cur > trimEndPercent()) {
    target = trimEndPercent() - 0.01;
  } else {
    if (completion) completion();
    return;
  }
  if (auto scrub = scrubberScrollViewDelegate()) scrub->startingDrag();
  scrollReportingToPercent(target, std::move(completion));
}

void KeyframeScrubberScrollView::trimInteractionEnabled(bool enabled) {
  fadeTrim(!enabled, true);
  for (const ElementNodePtr& node : {startTrimElement, endTrimElement}) {
    if (!node) continue;
    node->setEnabled(enabled);
    if (enabled)
      node->updateCursorRects();
    else
      node->removeCursorRects();
  }
  // The insets are worked out afresh from the current offsets, since the clip may have been
  // released by unlockTrimConstraintsForKeyframingEdit in the meantime.
  if (enabled && bothTrimPointsDown_) dragClipView_->setTrimModeOn(true, calculateTrimInsets());
}

// Moves the start handle by the wanted amount, cut to fit, and returns the amount really applied.
// With handles at 100 and 300 and a minimum of 50, a drag of 180 would leave a length of 20, so it
// becomes 150 and the handle stops at 250. A drag of -130 would reach -30, so it becomes -100 and
// the handle stops at 0.
double KeyframeScrubberScrollView::dragStartTrimHandle(double d) {
  const double m = minTrimWidth();
  const double s = startTrimPosition(), e = endTrimPosition();
  if (e - s - d < m) d = e - m - s;
  double n = s + d;
  if (n < 0) {
    d -= n;
    n = s + d;
  }
  trimStartOffset_ = n;
  const double p = percentForElementOffset(n);
  // When the start passes the current position, the position is carried along so that it does not
  // fall before the trim.
  if (p > internalPercent_) setPercent(p, nullptr);
  startTrimElement->positionConstraint()->setConstant(n);
  internalView_->updateActiveSectionStart(n);
  // Read after the offset was stored, because the time is derived from trimStartOffset_.
  const Time t = trimStartTime();
  if (auto backend = keyframeBackendDelegate()) backend->trimTimeUpdated(t, true, true);
  updateTrimTimeLabelStartForTime(true, t);
  updateTrimTimeLabelStartVisible(true, true);
  return d;
}

// Mirrors dragStartTrimHandle, with the strip's width as the outer limit. With handles at 100 and
// 300 and a minimum of 50, a drag of -180 becomes -150 and stops at 150. In a width of 1000, a
// drag of 800 becomes 700 and stops at 1000.
double KeyframeScrubberScrollView::dragEndTrimHandle(double d) {
  const double m = minTrimWidth();
  const double s = startTrimPosition(), e = endTrimPosition();
  if (e - s + d < m) d = s + m - e;
  double n = e + d;
  const double w = currentWidth();
  if (n > w) {
    d -= n - w;
    n = e + d;
  }
  trimEndOffset_ = n;
  const double p = percentForElementOffset(n);
  // Here the position is pulled back when the end moves to the left of it.
  if (internalPercent_ > p) setPercent(p, nullptr);
  endTrimElement->positionConstraint()->setConstant(n);
  internalView_->updateActiveSectionEnd(n);
  const Time t = trimEndTime();
  // The last argument is true for updates from a handle drag; setting or clearing a trim sends
  // false.
  if (auto backend = keyframeBackendDelegate()) backend->trimTimeUpdated(t, false, true);
  updateTrimTimeLabelStartForTime(false, t);
  updateTrimTimeLabelStartVisible(false, true);
  return d;
}
