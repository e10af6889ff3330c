/*
 * Builds the scrubber's views, switches its modes and carries the strip's reports to the
 * delegates. A mode change runs in steps: setMode updates state and height at once,
 * setModeFinalCall animates the swap of constraint lists, and its completion turns the new mode's
 * interaction on. Moves by setPercent and by the user both pass through setTimeForPercent, which
 * writes the label and tells the delegate. The visible centre button is disabled during a move or
 * drag, and its look is checked again before it is enabled.
 */
#include "OmniraKit/Timeline/KeyframeScrubber.h"

#include <algorithm>
#include <cmath>

#include "OmniraKit/Timeline/TimelineTimeText.h"
#include "platform/ui/AnimationContext.h"

using platform::LayoutConstraint;
using platform::LayoutConstraintPtr;
using platform::Rect;
using Time = platform::media::Time;

std::shared_ptr<KeyframeScrubber> KeyframeScrubber::create(Rect frame) {
  auto scrubber = std::shared_ptr<KeyframeScrubber>(new KeyframeScrubber(frame));
  // Set up after construction because commonInit calls shared_from_this, which needs a shared
  // pointer that already owns the object.
  scrubber->commonInit();
  return scrubber;
}

std::shared_ptr<KeyframeScrubber> KeyframeScrubber::self() {
  return std::static_pointer_cast<KeyframeScrubber>(shared_from_this());
}

void KeyframeScrubber::commonInit() {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  scrollView_ = KeyframeScrubberScrollView::create(Rect{0, 0, {bounds().size.width, 70}});
  centerButtonEnabled_ = editModeCheckEnabled_ = true;
  currentMode_ = 0;
  scrollView_->setCurrentMode(0);
  auto me = self();
  scrollView_->setScrubberScrollViewDelegate(std::static_pointer_cast<ScrubberScrollViewDelegate>(me));
  scrollView_->setKeyframeBackendDelegate(std::static_pointer_cast<KeyframeBackendScrollViewDelegate>(me));

  timeLabelBackgroundView_ = PassthroughView::create();
  currentTimeLabel_ = PassthroughLabel::create();
  isEnabled_ = true;
  timeLabelBackgroundView_->setWantsLayer(true);
  timeLabelBackgroundView_->layer()->setBackgroundColor(platform::Color::white());
  timeLabelBackgroundView_->setAlphaValue(1);
  currentTimeLabel_->setAlignment(platform::TextAlignment::Center);
  currentTimeLabel_->setTextColor(platform::Color::black());
  currentTimeLabel_->setFontSize(12);
  currentTimeLabel_->setBold(true);
  currentTimeLabel_->setMonospacedDigits(true);

  centerLine_ = ScrubberCenterLineView::create(Rect{});
  centerLineButton_ = KeyframeModeCenterButton::create(Rect{});
  // The scrubber holds the button and the button holds this action, so a strong pointer here would
  // keep both alive for ever.
  std::weak_ptr<KeyframeScrubber> weakSelf = me;
  centerLineButton_->setAction([weakSelf](CircleButton&) {
    if (auto s = weakSelf.lock()) s->centerButtonClicked();
  });
  centerLineButton_->setMode(0, false, false, 0);
  for (const platform::ViewPtr& v : std::initializer_list<platform::ViewPtr>{
           scrollView_, centerLine_, centerLineButton_, timeLabelBackgroundView_, currentTimeLabel_})
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Later subviews lie above earlier ones: the button covers the line, and the label covers its
  // plate.
  addSubview(scrollView_);
  addSubview(centerLine_);
  addSubview(centerLineButton_);
  addSubview(timeLabelBackgroundView_);
  addSubview(currentTimeLabel_);

  platform::View* strip = scrollView_->stripView();
  platform::View* pattern = scrollView_->stripPatternView();
  // Two rival heights for the strip: pinned to the scrubber's top, or fixed at 70. Just the fixed
  // one is activated below, to match mode 0, and setMode swaps them.
  expandedHeight_ = scrollView_->topAnchor().constraintEqualToAnchor(topAnchor());
  traditionalHeight_ = scrollView_->heightAnchor().constraintEqualToConstant(70);
  const std::vector<LayoutConstraintPtr> added = {
      scrollView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      scrollView_->rightAnchor().constraintEqualToAnchor(rightAnchor()),
      scrollView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
      traditionalHeight_,
      centerLine_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
      centerLine_->topAnchor().constraintEqualToAnchor(strip->topAnchor()),
      centerLine_->bottomAnchor().constraintEqualToAnchor(strip->bottomAnchor()),
      centerLineButton_->centerXAnchor().constraintEqualToAnchor(centerLine_->centerXAnchor()),
      centerLineButton_->centerYAnchor().constraintEqualToAnchor(centerLine_->centerYAnchor()),
      centerLineButton_->widthAnchor().constraintEqualToAnchor(centerLineButton_->heightAnchor()),
      centerLineButton_->heightAnchor().constraintEqualToAnchor(pattern->heightAnchor())};
  LayoutConstraint::activateConstraints(added);
  addConstraints(added);
  centerLine_->widthAnchor().constraintEqualToConstant(5)->setActive(true);

  // The label is measured with the text for zero and keeps that size. The plate adds 8 on each
  // side, so a text 40 wide gets a plate of 56.
  updateCurrentTimeLabelForSeconds(0, 0);
  currentTimeLabel_->sizeToFit();
  const platform::Size fitted = currentTimeLabel_->fittingSize();
  LayoutConstraint::activateConstraints({currentTimeLabel_->widthAnchor().constraintEqualToConstant(fitted.width),
                                         currentTimeLabel_->heightAnchor().constraintEqualToConstant(fitted.height),
                                         timeLabelBackgroundView_->widthAnchor().constraintEqualToConstant(fitted.width + 16),
                                         timeLabelBackgroundView_->heightAnchor().constraintEqualToConstant(20)});
  timeLabelBackgroundView_->layer()->setMasksToBounds(true);
  timeLabelBackgroundView_->layer()->setCornerRadius(4);
  // Y runs upwards here, so these are the two upper corners. The lower edge stays square where the
  // plate meets the strip.
  timeLabelBackgroundView_->layer()->setMaskedCorners(platform::kLayerMinXMaxYCorner | platform::kLayerMaxXMaxYCorner);
  labelCenterY_ = currentTimeLabel_->centerYAnchor().constraintEqualToAnchor(timeLabelBackgroundView_->centerYAnchor());
  const std::vector<LayoutConstraintPtr> plate = {
      timeLabelBackgroundView_->centerXAnchor().constraintEqualToAnchor(centerLine_->centerXAnchor()),
      timeLabelBackgroundView_->bottomAnchor().constraintEqualToAnchor(strip->topAnchor()),
      currentTimeLabel_->centerXAnchor().constraintEqualToAnchor(timeLabelBackgroundView_->centerXAnchor()), labelCenterY_};
  LayoutConstraint::activateConstraints(plate);
  addConstraints(plate);
  centerLineButton_->setHidden(!keyframeModeEnabled_);
}

void KeyframeScrubber::layout() {
  // The frames the constraints describe: the strip 70 high at the bottom in playback mode, the
  // whole height otherwise; the line, button and label on the centre.
  const Rect own = bounds();
  // A scrubber lower than 70 limits the strip to its own height, so 50 gives 50.
  const double height = expandedHeight_->isActive() ? own.size.height : std::min(70.0, own.size.height);
  scrollView_->setFrame(Rect{0, 0, {own.size.width, height}});
  // The strip must be laid out first, as the line, button and label take their places from its
  // inner views.
  scrollView_->layoutSubtreeIfNeeded();
  const double stripHeight = scrollView_->stripView() ? scrollView_->stripView()->bounds().size.height : 0;
  const double stripBottom = scrollView_->stripView() ? scrollView_->stripView()->frame().y : 0;
  const double cx = own.size.width * 0.5;
  centerLine_->setFrame(Rect{cx - 2.5, stripBottom, {5, stripHeight}});
  const double button = scrollView_->stripPatternView() ? scrollView_->stripPatternView()->bounds().size.height : 0;
  // A square as high as the strip's pattern, centred on the strip. With a strip from 10 that is 60
  // high, a pattern of 40 and a centre at 200, it lies at x 180 and y 20.
  centerLineButton_->setFrame(Rect{cx - button * 0.5, stripBottom + stripHeight * 0.5 - button * 0.5, {button, button}});
  const platform::Size fitted = currentTimeLabel_->fittingSize();
  timeLabelBackgroundView_->setFrame(Rect{cx - (fitted.width + 16) * 0.5, stripBottom + stripHeight, {fitted.width + 16, 20}});
  // Centred in the plate, which is 20 high, then shifted by the label constraint's constant.
  currentTimeLabel_->setFrame(Rect{cx - fitted.width * 0.5,
                                   stripBottom + stripHeight + 10 - fitted.height * 0.5 + labelCenterY_->constant(),
                                   fitted});
}

platform::View* KeyframeScrubber::hitTest(platform::Point point) {
  // While disabled the scrubber and its subviews take no clicks.
  return isEnabled_ ? PassthroughView::hitTest(point) : nullptr;
}

void KeyframeScrubber::setDuration(Time duration) {
  scrollView_->setDuration(duration);
  // The same position is another time in the new duration: 0.5 is 5 seconds of 10 but 10 seconds
  // of 20.
  updateCurrentPercentLabel();
}

Time KeyframeScrubber::getDuration() const { return scrollView_ ? scrollView_->getDurationTime() : Time::invalid(); }

double KeyframeScrubber::currentPercent() const { return scrollView_ ? scrollView_->currentPercent() : 0; }
double KeyframeScrubber::animationIndependentCurrentPercent() const {
  return scrollView_ ? scrollView_->animationIndependentCurrentPercent() : 0;
}
double KeyframeScrubber::nonUpdatingCurrentPercent() const { return scrollView_ ? scrollView_->internalPercent() : 0; }

// Modes.

void KeyframeScrubber::setMode(uint64_t mode, Completion completion) {
  // For an unchanged mode the completion runs before this returns. Otherwise it waits for the
  // animation.
  if (mode == currentMode_) {
    if (completion) completion();
    return;
  }
  const uint64_t previous = currentMode_;
  // Stored before the rest because useEditMode and easingEditCheck decide by currentMode_.
  currentMode_ = mode;
  scrollView_->setCurrentMode(mode);
  scrollView_->enableScrolling(true);
  // The old mode's interaction ends now and the new one's begins in setModeFinalCall's completion,
  // so neither is on during the animation.
  scrollView_->setInteractionForMode(previous, false);
  // Read once, before an unfinished trim is cleared below, since the button's visibility and the
  // fate of the trim both depend on it.
  const bool trimComplete = trimIsActive();
  if (mode != 0) {
    // One height goes off before the other comes on. Both together would conflict unless the
    // scrubber were exactly 70 high.
    traditionalHeight_->setActive(false);
    expandedHeight_->setActive(true);
    centerLineButton_->setHidden(mode == 4 || (mode == 3 && trimComplete) || inReviewMode_);
  } else {
    expandedHeight_->setActive(false);
    traditionalHeight_->setActive(true);
    centerLineButton_->setHidden(true);
  }
  bool easingCheck = true;
  if (mode != 1 && mode != 4) {
    hideEasingEdit();
    easingCheck = false;
  }
  bool keepTrim = false;
  // A finished trim survives leaving mode 3. An unfinished one loses its state here, and its views
  // after the animation.
  if (previous == 3) {
    keepTrim = trimComplete;
    if (!trimComplete) scrollView_->clearTrimState();
  }
  if (keepTrim && keyframeModeEnabled_) scrollView_->unlockTrimConstraintsForKeyframingEdit();
  // A mode change always ends keyframe editing. The button spends 0.15 seconds shrinking and 0.15
  // growing, or changes at once when it comes from mode 0 or 4.
  centerLineButton_->setMode(mode, useEditMode(), false, 0.3);
  // With a finished trim the strip first scrolls inside it, and the final step waits for that
  // scroll to end.
  if (mode == 3 && trimComplete) {
    hideCurrentTimeLabel(true);
    std::weak_ptr<KeyframeScrubber> weakSelf = self();
    scrollView_->scrollInsideTrimWithCompletion([weakSelf, previous, mode, keepTrim, easingCheck, completion] {
      if (auto s = weakSelf.lock()) s->setModeFinalCall(previous, mode, keepTrim, easingCheck, completion);
    });
  } else {
    hideCurrentTimeLabel(false);
    setModeFinalCall(previous, mode, keepTrim, easingCheck, std::move(completion));
  }
}

void KeyframeScrubber::setModeFinalCall(uint64_t previous, uint64_t mode, bool keepTrim, bool easingCheck,
                                        Completion completion) {
  // Settles pending layout so that the animation shows only what the mode change moves.
  layoutSubtreeIfNeeded();
  std::weak_ptr<KeyframeScrubber> weakSelf = self();
  platform::AnimationContext::runAnimationGroup(
      [this, previous, mode](platform::AnimationContext& context) {
        context.setDuration(0.3);
        context.setTimingFunction(platform::TimingFunction::EaseInEaseOut);
        context.setAllowsImplicitAnimation(true);
        changeConstraintsFrom(previous, mode);
        // Run inside the group so that view changes it leads to are animated with the constraints.
        if (mode == 4) easingEditCheck();
        layoutSubtreeIfNeeded();
      },
      [weakSelf, previous, mode, keepTrim, easingCheck, completion = std::move(completion)] {
        auto s = weakSelf.lock();
        // If the scrubber is gone by now, the caller's completion does not run either.
        if (!s) return;
        if (previous == 3 && !keepTrim) s->scrollView_->clearTrimUIWithTrimNotification(true);
        s->scrollView_->setInteractionForMode(mode, true);
        s->updateCurrentPercentLabel();
        if (easingCheck) s->easingEditCheck();
        if (completion) completion();
      });
}

void KeyframeScrubber::changeConstraintsFrom(uint64_t previous, uint64_t mode) {
  if (previous == mode) return;
  if (previous == 4) hideEasingEdit();
  scrollView_->fadeForMode(mode);
  std::shared_ptr<KeyframeScrubberScrollView::Constraints> list;
  // Modes 0 to 4 each have their own list. Another mode, or a missing list, leaves the active
  // constraints in place.
  switch (mode) {
    case 0: list = scrollView_->playbackModeConstraints; break;
    case 1: list = scrollView_->keyframeModeConstraints; break;
    case 2: list = scrollView_->momentModeConstraints; break;
    case 3: list = scrollView_->trimModeConstraints; break;
    case 4: list = scrollView_->easingEditModeConstraints; break;
    default: return;
  }
  if (!list) return;
  // The old list goes off first, so two modes' lists are not active together. The list object
  // itself is shared and not copied, so later changes made to it are seen when it is deactivated.
  if (scrollView_->activeModeConstraints) LayoutConstraint::deactivateConstraints(*scrollView_->activeModeConstraints);
  scrollView_->activeModeConstraints = list;
  LayoutConstraint::activateConstraints(*list);
}

// Time label.

void KeyframeScrubber::updateCurrentTimeLabelForSeconds(double seconds, double durationSeconds) {
  setCurrentTimeString(TimelineTimeText::minutesSeconds(seconds), TimelineTimeText::minutesSeconds(durationSeconds));
  // commonInit calls this once before the constraint exists, hence the check.
  if (labelCenterY_) labelCenterY_->setConstant(0);
}

void KeyframeScrubber::setClearTextWithDurationSeconds(double durationSeconds) {
  setCurrentTimeString("--:--", TimelineTimeText::minutesSeconds(durationSeconds));
  // Sets the dashes one point lower than digits, since layout adds this constant to the label's y.
  if (labelCenterY_) labelCenterY_->setConstant(-1);
}

void KeyframeScrubber::setCurrentTimeString(const std::string& current, const std::string& duration) {
  currentTimeLabel_->setStringValue(current);
  // Asked of whichever delegate is set now.
  if (auto delegate = scrubberDelegate()) delegate->scrubberUpdateCurrentTimeString(current, duration);
}

void KeyframeScrubber::setTimeForPercent(double p) {
  const double D = scrollView_->getDurationSeconds();
  // In trim mode, or until both trim points are down, time counts from the start of the whole
  // duration: 0.5 of 20 seconds shows 10 seconds.
  if (currentMode_ == 3 || !scrollView_->bothTrimPointsDown()) {
    updateCurrentTimeLabelForSeconds(D * p, D);
    return;
  }
  const double T = scrollView_->getTrimDurationSeconds();
  // Inside a finished trim, time counts from the trim's start. With 20 seconds and a trim from
  // 0.25 to 0.75, position 0.5 gives a delta of 0.25 and shows 5 seconds, while 0.1 lies outside
  // and shows dashes.
  const double delta = p - scrollView_->trimStartPercent();
  const double epsilon = p - scrollView_->trimEndPercent();
  if (delta < 0) {
    // Rounding can leave a position a hair before the start. Within a millionth it shows zero and
    // not dashes, and the end has the same tolerance.
    if (delta > -0.000001)
      updateCurrentTimeLabelForSeconds(0, T);
    else
      setClearTextWithDurationSeconds(T);
  } else if (epsilon < 0.000001) {
    updateCurrentTimeLabelForSeconds(D * delta, T);
  } else {
    setClearTextWithDurationSeconds(T);
  }
}

void KeyframeScrubber::hideCurrentTimeLabel(bool hide) {
  timeLabelBackgroundView_->setAlphaValue(hide ? 0 : 1);
  currentTimeLabel_->setAlphaValue(hide ? 0 : 1);
}

// Position.

void KeyframeScrubber::setPercent(double p, Completion completion) {
  // A position that is no number moves nothing.
  if (!std::isfinite(p)) p = scrollView_->internalPercent();
  // A value that is not finite was replaced by this same position above, so it ends here too.
  if (p == scrollView_->internalPercent()) {
    // Already there: nothing moves, but the caller still hears that it is done.
    if (completion) completion();
    return;
  }
  // A hidden button needs no disabling and no edit check, so the completion goes straight to the
  // strip.
  if (centerLineButton_->isHidden()) {
    scrollView_->setPercent(p, std::move(completion));
    if (inReviewMode_ && currentMode_ == 4) easingEditCheck();
  } else {
    centerLineButton_->setEnabled(false);
    // The edit look is dropped at once if the target has no element. Gaining it waits for the
    // check after the move.
    if (KeyframeModeCenterButton::hasEditModeFor(currentMode_) && !scrollView_->elementForModeOnPercent(currentMode_, p))
      centerLineButton_->enableEditMode(false);
    std::weak_ptr<KeyframeScrubber> weakSelf = self();
    scrollView_->setPercent(p, [weakSelf, completion = std::move(completion)] {
      auto s = weakSelf.lock();
      if (!s) return;
      // The look is settled before the button works again, so that a click does what the glyph
      // shows.
      s->editCheck();
      s->easingEditCheck();
      s->reenableCenterButton();
      if (completion) completion();
    });
  }
  // The label shows the target at once, without waiting for the strip to arrive.
  setTimeForPercent(p);
}

void KeyframeScrubber::enableReviewMode(bool review) {
  if (review == inReviewMode_) return;
  inReviewMode_ = review;
  if (review) {
    centerLineButton_->setEnabled(false);
    centerLineButton_->setHidden(true);
    centerLineButton_->enableEditMode(false);
    scrollView_->reviewModeInteraction();
    hideEasingEdit();
    return;
  }
  // Mode changes during review kept the button hidden, so its visibility is worked out anew by
  // setMode's rule. With keyframing off it returns only for an unfinished trim.
  if (keyframeModeEnabled_) {
    centerLineButton_->setHidden(currentMode_ == 4 || (currentMode_ == 3 && trimIsActive()));
    editCheck();
    easingEditCheck();
  } else if (currentMode_ == 3 && !trimIsActive()) {
    centerLineButton_->setHidden(false);
    editCheck();
  }
  reenableCenterButton();
  scrollView_->setInteractionForMode(currentMode_, true);
  // Covers modes 1 and 4 with keyframing off. When it is on, this repeats the check above, and
  // unchanged values are not reported twice.
  if (currentMode_ == 1 || currentMode_ == 4) easingEditCheck();
}

void KeyframeScrubber::enableCenterButton(bool enabled) {
  // Keeps the caller's choice apart from the button's own flag, which moves and drags switch off
  // for a time.
  centerButtonEnabled_ = enabled;
  centerLineButton_->setEnabled(enabled);
}

void KeyframeScrubber::enableShowEditMode(bool enabled) {
  editModeCheckEnabled_ = enabled;
  // Turning the checks off leaves the present look, though useEditMode answers false from then on.
  if (enabled) editCheck();
}

void KeyframeScrubber::clearTrim() {
  scrollView_->clearTrimWithTrimNotification(true);
  // In mode 3 the edit look depends on the trim length, which has just changed.
  editCheck();
}

// The strip's reports.

void KeyframeScrubber::startingDragCall() {
  centerLineButton_->setEnabled(false);
  if (auto delegate = scrubberDelegate()) delegate->startingDrag();
}

void KeyframeScrubber::endingDragCheckAndCall() {
  // The button's look and the easing state are updated before the delegate hears of the end, and
  // the button comes back last.
  editCheck();
  easingEditCheck();
  if (auto delegate = scrubberDelegate()) delegate->endingDrag();
  reenableCenterButton();
}

void KeyframeScrubber::startingDrag() { startingDragCall(); }
void KeyframeScrubber::endingDrag() { endingDragCheckAndCall(); }

void KeyframeScrubber::userScrubbedToPercent(double percent) {
  if (auto delegate = scrubberDelegate()) delegate->userScrubbedToPercent(percent);
  setTimeForPercent(percent);
  editCheck();
  easingEditCheck();
}

void KeyframeScrubber::updateCurrentPercentLabel() { setTimeForPercent(scrollView_->animationIndependentCurrentPercent()); }

void KeyframeScrubber::trimReset() {
  // Undoes the hiding that setMode applies in mode 3 while a trim is complete.
  if (currentMode_ == 3) centerLineButton_->setHidden(false);
}

void KeyframeScrubber::momentInsert(bool inserting) {
  if (auto delegate = keyframingDelegate()) delegate->momentInsert(inserting);
}

void KeyframeScrubber::trimStartedAtTime(Time time) {
  if (auto delegate = scrubberDelegate()) delegate->trimStartedAtTime(time);
}

void KeyframeScrubber::trimTimeUpdated(Time time, bool forStartPosition, bool resultOfDrag) {
  if (auto delegate = scrubberDelegate()) delegate->trimTimeUpdated(time, forStartPosition, resultOfDrag);
  // In trim mode the centre label gives way once both points are down and returns when one is
  // cleared.
  if (currentMode_ == 3) hideCurrentTimeLabel(scrollView_->bothTrimPointsDown());
}

void KeyframeScrubber::trimHandleGrabbedforTrimPosition(bool startHandle) {
  (startHandle ? userGrabbingStartTrimHandle_ : userGrabbingEndTrimHandle_) = true;
  if (auto delegate = scrubberDelegate()) delegate->trimHandleGrabbedforTrimPosition(startHandle);
}

void KeyframeScrubber::trimHandleReleasedforTrimPosition(bool startHandle) {
  (startHandle ? userGrabbingStartTrimHandle_ : userGrabbingEndTrimHandle_) = false;
  if (auto delegate = scrubberDelegate()) delegate->trimHandleReleasedforTrimPosition(startHandle);
  // The release is reported before the end of the drag. The flag is cleared ahead of the call, so
  // one start leads to one end.
  if (trimHandleDraggingStarted_) {
    trimHandleDraggingStarted_ = false;
    endingDragCheckAndCall();
  }
}
