// The scrubber's editing: the centre button's actions per mode, its edit look, keyframe edit
// mode, the easing-transition state, keyframing on and off, and the edits handed to the
// keyframing delegate.
#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/KeyframingConversions.h"
#include "OmniraKit/Timeline/KeyframeScrubber.h"

using Time = platform::media::Time;

namespace {
constexpr std::string_view kScrubberErrorDomain = "KeyframeScrubber";
constexpr int64_t kNoKeyframingDelegateCode = 109;
}  // namespace

// The answer to edit requests while no delegate is set: an error result with code 109, so that the
// strip receives a result object and not null.
KeyframeScrubber::Result KeyframeScrubber::noKeyframingDelegateResult() {
  return CocoaKeyframingModificationResult::initWithError(KeyframingConversions::errorWithDescription(
      kScrubberErrorDomain, kNoKeyframingDelegateCode, "No keyframingDelegate."));
}

// Brackets the centre button's actions: a click sends false before the work and the action sends
// true when it ends. Keyframe edit mode leaves it at false until the edit is cancelled or the
// keyframe deleted.
void KeyframeScrubber::modeChangeEnabledCall(bool enabled) {
  if (auto delegate = keyframingDelegate()) delegate->modeChangeEnabled(enabled);
}

// Keyframing on and off.

void KeyframeScrubber::enableKeyframeMode(bool enabled, const std::shared_ptr<CocoaKeyframingState>& state,
                                          Completion completion) {
  // An unchanged flag does no work, even if a new state is passed. Loading a state while
  // keyframing is on goes through updateKeyframeModeWithNewInitialState.
  if (enabled == keyframeModeEnabled_) {
    if (completion) completion();
    return;
  }
  keyframeModeEnabled_ = enabled;
  keyframeModeSetupForEnabled(enabled, state, std::move(completion));
}

void KeyframeScrubber::keyframeModeSetupForEnabled(bool enabled, const std::shared_ptr<CocoaKeyframingState>& state,
                                                   Completion completion) {
  // The content is loaded or cleared before the mode changes, because setMode looks for an element
  // at the current position to choose the button's look. Enabling without a state starts with an
  // empty timeline.
  if (enabled && state)
    scrollView_->loadInitialState(state);
  else
    scrollView_->clearAllKeyframesAndMoments();
  setMode(enabled ? 1 : 0, std::move(completion));
}

void KeyframeScrubber::updateKeyframeModeWithNewInitialState(const std::shared_ptr<CocoaKeyframingState>& state,
                                                             Completion completion) {
  // While keyframing is off the state is dropped and just the completion runs.
  if (keyframeModeEnabled_)
    keyframeModeSetupForEnabled(true, state, std::move(completion));
  else if (completion)
    completion();
}

// The centre button.

void KeyframeScrubber::centerButtonClicked() {
  // In its edit version the button acts on the element at the centre line: it deletes the moment
  // in mode 2 and enters or leaves keyframe editing in mode 1. Mode 3 has no edit action, so a
  // click there ends without a word to the delegate.
  if (centerLineButton_->editModeEnabled()) {
    if (currentMode_ == 2) {
      modeChangeEnabledCall(false);
      deleteMoment();
    } else if (currentMode_ == 1) {
      modeChangeEnabledCall(false);
      if (centerLineButton_->isCurrentlyEditing())
        keyframeEditCancel();
      else
        keyframeEditModeChange(true);
    }
    return;
  }
  // In its plain version the button adds what the mode is about. Each of the three add methods
  // sends the matching true itself, two of them from a completion.
  modeChangeEnabledCall(false);
  switch (currentMode_) {
    case 3: addTrimPoint(); break;
    case 2: addMoment(); break;
    case 1: addKeyframe(); break;
    default: break;
  }
}

// Decides whether the button shows its edit version. In mode 3 that is while the trim length is
// not long enough, and in the others when an element of the mode lies at the strip's internal
// position.
bool KeyframeScrubber::useEditMode() {
  if (!editModeCheckEnabled_) return false;
  if (currentMode_ == 3) return !scrollView_->trimLengthLongEnough();
  return scrollView_->elementForModeOnPercent(currentMode_, nonUpdatingCurrentPercent());
}

// Brings the button's edit look in line with the position. With changeToNo the editing flag is
// forced off. Without it, a button already in its edit version is left alone while useEditMode
// still holds, so editing under way is not disturbed.
void KeyframeScrubber::editCheckWithChangeCurrentEditingToNo(bool changeToNo) {
  if (!KeyframeModeCenterButton::hasEditModeFor(currentMode_)) return;
  const bool use = useEditMode();
  if (use && !changeToNo && centerLineButton_->editModeEnabled()) return;
  centerLineButton_->enableEditModeCurrentlyEditing(use, changeToNo ? false : centerLineButton_->isCurrentlyEditing());
}

void KeyframeScrubber::addKeyframe() {
  // The look changes only if the strip reports a keyframe added, but the delegate hears true
  // either way, so a failed add does not leave mode changes disabled.
  if (scrollView_->addKeyframe() && editModeCheckEnabled_) centerLineButton_->enableEditMode(true);
  modeChangeEnabledCall(true);
}

void KeyframeScrubber::deleteKeyframe() {
  scrollView_->deleteKeyframe();
  centerLineButton_->enableEditMode(false);
  modeChangeEnabledCall(true);
}

void KeyframeScrubber::addMoment() {
  // The button stays off until the strip's completion, so a second click cannot start another add
  // meanwhile. The requested length is 3 seconds, 3 units at a timescale of 1.
  centerLineButton_->setEnabled(false);
  std::weak_ptr<KeyframeScrubber> weakSelf = self();
  scrollView_->addMomentOfDuration(Time::make(3, 1), [weakSelf] {
    auto s = weakSelf.lock();
    if (!s) return;
    s->modeChangeEnabledCall(true);
    s->reenableCenterButton();
  });
}

void KeyframeScrubber::deleteMoment() {
  centerLineButton_->setEnabled(false);
  std::weak_ptr<KeyframeScrubber> weakSelf = self();
  scrollView_->deleteCurrentMomentWithCompletion([weakSelf] {
    auto s = weakSelf.lock();
    if (!s) return;
    s->modeChangeEnabledCall(true);
    // The edit look goes before the button is enabled again, or a quick click would ask to delete
    // a moment that is already gone.
    s->centerLineButton_->enableEditMode(false);
    s->reenableCenterButton();
  });
}

void KeyframeScrubber::addTrimPoint() {
  std::weak_ptr<KeyframeScrubber> weakSelf = self();
  scrollView_->addTrimPointWithCompletion([weakSelf](bool added) {
    auto s = weakSelf.lock();
    if (!s) return;
    if (added) s->centerLineButton_->enableEditMode(true);
    s->modeChangeEnabledCall(true);
  });
}

// Keyframe edit mode.

void KeyframeScrubber::keyframeEditModeChange(bool editing) {
  // The button is off during the change. keyframeEditModeAfterLogicForChange sees to it again, at
  // once when leaving and after the strip's completion when entering.
  centerLineButton_->setEnabled(false);
  scrollView_->keyframeEditInteraction(editing);
  if (!editing) {
    // Passing true clears the editing flag even though a keyframe may still lie at the position,
    // which would otherwise keep the edit look as it is.
    editCheckWithChangeCurrentEditingToNo(true);
    keyframeEditModeAfterLogicForChange(false);
    return;
  }
  std::weak_ptr<KeyframeScrubber> weakSelf = self();
  scrollView_->enterKeyframeEditModeWithCompletion([weakSelf] {
    auto s = weakSelf.lock();
    if (!s) return;
    // The editing look waits until the strip has finished entering edit mode.
    s->centerLineButton_->enableEditModeCurrentlyEditing(true, true);
    s->keyframeEditModeAfterLogicForChange(true);
  });
}

void KeyframeScrubber::keyframeEditModeAfterLogicForChange(bool editing) {
  reenableCenterButton();
  if (auto delegate = keyframingDelegate()) delegate->keyframeEditEnabled(editing);
}

void KeyframeScrubber::keyframeEditCancel() {
  // Answers the false that centerButtonClicked sent when editing began.
  modeChangeEnabledCall(true);
  keyframeEditModeChange(false);
}

void KeyframeScrubber::keyframeEditDelete() {
  // Deleting first lets the edit check in keyframeEditModeChange see the strip without the
  // keyframe. deleteKeyframe also sends the true to the delegate, and the easing check comes last
  // because the transition at the position may have changed.
  deleteKeyframe();
  keyframeEditModeChange(false);
  easingEditCheck();
}

// The easing-transition state.

void KeyframeScrubber::easingEditCheck() {
  // Easing is followed in keyframe mode and easing edit mode alone. setMode hides the easing edit
  // on entering modes 0, 2 and 3.
  if (currentMode_ != 1 && currentMode_ != 4) return;
  // Without a strip the state counts as not editable.
  const EasingTransitionState state =
      scrollView_ ? scrollView_->easingEditableOnPercent(nonUpdatingCurrentPercent()) : EasingTransitionState{false, 0, false, 0, 0};
  bool changed = false;
  // The last reported values are cached and compared one by one, so that the frequent checks
  // during scrubbing reach the delegate only when one of the four has changed.
  if (state.editable != easingTransitionEditable_) {
    easingTransitionEditable_ = state.editable;
    changed = true;
  }
  if (state.easing != easingTransitionEasing_) {
    easingTransitionEasing_ = state.easing;
    changed = true;
  }
  if (state.motionBlurEnabled != transitionMotionBlurEnabled_) {
    transitionMotionBlurEnabled_ = state.motionBlurEnabled;
    changed = true;
  }
  if (state.motionBlurShutterAngle != transitionMotionBlurShutterAngle_) {
    transitionMotionBlurShutterAngle_ = state.motionBlurShutterAngle;
    changed = true;
  }
  if (!changed) return;
  if (auto delegate = keyframingDelegate()) delegate->easingTransitionStateChange(state);
}

void KeyframeScrubber::hideEasingEdit() {
  // Clearing the cached flag makes the next easingEditCheck report again if the transition is
  // editable. The easing and blur values are kept and sent along. Unlike that check, this reports
  // on every call.
  easingTransitionEditable_ = false;
  scrollView_->fadeEasingEdit();
  if (auto delegate = keyframingDelegate())
    delegate->easingTransitionStateChange(
        {false, easingTransitionEasing_, transitionMotionBlurEnabled_, transitionMotionBlurShutterAngle_, 0});
}

uint64_t KeyframeScrubber::currentEasing() {
  auto keyframe = scrollView_->keyframeForEasingOnPercent(currentPercent());
  // 0 is also the answer when no keyframe is found.
  return keyframe ? keyframe->easing() : 0;
}

bool KeyframeScrubber::setCurrentEasing(uint64_t easing) {
  auto delegate = keyframingDelegate();
  auto keyframe = scrollView_->keyframeForEasingOnPercent(currentPercent());
  if (!delegate || !keyframe) return false;
  // The delegate is asked first and the strip's keyframe changes only once it accepts, so a
  // refusal leaves both sides as they were. The other easing and blur setters that return a bool
  // follow the same order.
  const bool done = delegate->updateEasingForKeyframe(keyframe, easing);
  if (done) keyframe->setEasing(easing);
  return done;
}

bool KeyframeScrubber::setCurrentEasingForAll(uint64_t easing) {
  auto delegate = keyframingDelegate();
  if (!delegate) return false;
  const bool done = delegate->updateEasingForAllKeyframeTransitionsToEasing(easing);
  if (done) scrollView_->updateAllKeyframeTransitionsToEasing(easing);
  return done;
}

bool KeyframeScrubber::setMotionBlurEnabled(bool enabled, float shutterAngle) {
  auto delegate = keyframingDelegate();
  auto keyframe = scrollView_->keyframeForEasingOnPercent(currentPercent());
  if (!delegate || !keyframe) return false;
  const bool done = delegate->updateMotionBlurForKeyframe(keyframe, enabled, shutterAngle);
  if (done) {
    keyframe->setMotionBlurEnabled(enabled);
    keyframe->setMotionBlurShutterAngle(shutterAngle);
  }
  return done;
}

bool KeyframeScrubber::setAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float shutterAngle) {
  auto delegate = keyframingDelegate();
  if (!delegate) return false;
  const bool done = delegate->updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(shutterAngle);
  if (done) scrollView_->setAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(shutterAngle);
  return done;
}

void KeyframeScrubber::setMotionBlurOnAllActiveTransitionsEnabled(bool enabled) {
  scrollView_->setMotionBlurOnAllActiveTransitionsEnabled(enabled);
  // The change may affect the transition at the current position, so the delegate is brought up to
  // date in modes 1 and 4.
  easingEditCheck();
}

// The strip's edit requests.

KeyframeScrubber::Result KeyframeScrubber::addKeyframeAtTime(Time time) {
  // The strip sends its edits here as its back end. They are forwarded unchanged, and the scrubber
  // adds only the error result for a missing delegate.
  auto delegate = keyframingDelegate();
  return delegate ? delegate->addKeyframeAtTime(time) : noKeyframingDelegateResult();
}

KeyframeScrubber::Result KeyframeScrubber::addMomentForTimeRange(TimeRange range) {
  auto delegate = keyframingDelegate();
  return delegate ? delegate->addMomentForTimeRange(range) : noKeyframingDelegateResult();
}

bool KeyframeScrubber::updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  auto delegate = keyframingDelegate();
  // A missing delegate answers false, which the strip cannot tell from a refusal.
  return delegate && delegate->updateKeyframe(keyframe);
}

KeyframeScrubber::Result KeyframeScrubber::updateMoment(const std::shared_ptr<CocoaMoment>& moment, Time newDuration) {
  auto delegate = keyframingDelegate();
  return delegate ? delegate->updateMoment(moment, newDuration) : noKeyframingDelegateResult();
}

KeyframeScrubber::Result KeyframeScrubber::deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  auto delegate = keyframingDelegate();
  return delegate ? delegate->deleteKeyframe(keyframe) : noKeyframingDelegateResult();
}

KeyframeScrubber::Result KeyframeScrubber::deleteMoment(const std::shared_ptr<CocoaMoment>& moment) {
  auto delegate = keyframingDelegate();
  return delegate ? delegate->deleteMoment(moment) : noKeyframingDelegateResult();
}

KeyframeScrubber::Result KeyframeScrubber::updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) {
  auto delegate = keyframingDelegate();
  return delegate ? delegate->updateAllKeyframeTransitionsToMotionBlurEnabled(enabled) : noKeyframingDelegateResult();
}

void KeyframeScrubber::tappedKeyframeAtPercent(double percent) {
  auto delegate = keyframingDelegate();
  if (!delegate) return;
  // The tapped fraction becomes a time in the duration's own timescale: 0.25 of 12 seconds gives 3
  // seconds. An invalid duration falls back to a timescale of 600.
  const Time duration = scrollView_->getDurationTime();
  const int32_t timescale = duration.isValid() ? duration.timescale() : 600;
  delegate->tappedKeyframeAtTime(Time::makeWithSeconds(percent * scrollView_->getDurationSeconds(), timescale));
}

void KeyframeScrubber::clearAll() {
  // Editing ends before the delegate clears its data. The cancel also reports that keyframe
  // editing is off when none was under way. The label is redone last, from the position the strip
  // then has.
  hideEasingEdit();
  keyframeEditCancel();
  if (auto delegate = keyframingDelegate()) delegate->clearAll();
  setTimeForPercent(scrollView_->animationIndependentCurrentPercent());
}
