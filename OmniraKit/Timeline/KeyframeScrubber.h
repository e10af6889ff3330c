/*
 * Routes keyframe edits in a loop between the strip and the application. A request such as
 * keyframeEditUpdate() goes down to the strip, which finds the element under the centre line and
 * calls back through the edit overrides further down; those answer to the strip, which draws from
 * the result they return. Drag and scrub reports travel the other way, from the strip through this
 * class to the scrubber delegate. The strip, centre button and label pointers start out null, and
 * several inline calls use them directly, so the views must exist before those calls are made.
 */
#pragma once
// The keyframe timeline control: the scrolling strip, a fixed centre line marking the current
// time, the centre button on it and a time label above it. It switches between five modes
// (0 playback, 1 keyframe, 2 moment, 3 trim, 4 easing edit) with an animated change of layout,
// keeps the label in step with the strip, and reports to the application through its scrubber
// delegate and, for every edit of keyframes and moments, its keyframing delegate. Both are held
// weakly. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OmniraKit/Timeline/KeyframeBackendScrollViewDelegate.h"
#include "OmniraKit/Timeline/KeyframeModeCenterButton.h"
#include "OmniraKit/Timeline/KeyframeScrubberDelegate.h"
#include "OmniraKit/Timeline/KeyframeScrubberKeyframingDelegate.h"
#include "OmniraKit/Timeline/KeyframeScrubberScrollView.h"
#include "OmniraKit/Timeline/PassthroughLabel.h"
#include "OmniraKit/Timeline/PassthroughView.h"
#include "OmniraKit/Timeline/ScrubberCenterLineView.h"
#include "OmniraKit/Timeline/ScrubberScrollViewDelegate.h"
#include "OmniraKit/Timeline/TrimJumpButton.h"

class CocoaKeyframingState;

class KeyframeScrubber : public PassthroughView,
                         public ScrubberScrollViewDelegate,
                         public KeyframeBackendScrollViewDelegate {
 public:
  using Time = platform::media::Time;
  using TimeRange = platform::media::TimeRange;
  using Completion = std::function<void()>;

  // The constructor is protected, so outside code gets a scrubber from here, already owned by a
  // shared pointer.
  static std::shared_ptr<KeyframeScrubber> create(platform::Rect frame = {});

  // Clip and position.
  void setDuration(Time duration);
  Time getDuration() const;
  uint64_t currentScrubberMode() const { return currentMode_; }
  void setMode(uint64_t mode, Completion completion);
  // Stores the flag and nothing else: no view is touched, so the effect depends on code that asks
  // isEnabled().
  void setEnabled(bool enabled) { isEnabled_ = enabled; }
  bool isEnabled() const { return isEnabled_; }
  void setPercent(double percent) { setPercent(percent, nullptr); }
  void setPercent(double percent, Completion completion);
  double currentPercent() const;
  double animationIndependentCurrentPercent() const;
  double nonUpdatingCurrentPercent() const;

  // Time label.
  void setTimeForPercent(double percent);
  void setClearTextWithDurationSeconds(double durationSeconds);
  void updateCurrentTimeLabelForSeconds(double seconds, double durationSeconds);
  void setCurrentTimeString(const std::string& current, const std::string& duration);
  void hideCurrentTimeLabel(bool hide);
  void hideTrimDurationLabel(bool hide) { scrollView_->hideTrimDurationLabel(hide); }

  void enableReviewMode(bool review);
  void enableScrolling(bool enabled) { scrollView_->enableScrolling(enabled); }
  void enableElementTap(bool enabled) { scrollView_->enableElementTap(enabled); }
  void enableCenterButton(bool enabled);
  void enableShowEditMode(bool enabled);

  // Queries; neutral values without a strip.
  bool atEndOfScrubber() { return scrollView_ && scrollView_->atEndOfScrubber(); }
  // Asks about both trim points together, so it is a narrower question than anyActiveElements().
  bool trimIsActive() const { return scrollView_ && scrollView_->bothTrimPointsDown(); }
  // True as soon as the strip holds a keyframe, a moment or either one of the two trim handles.
  // Tagora marks do not count.
  bool anyActiveElements() const { return scrollView_ && scrollView_->anyActiveElements(); }
  // Falls back to zero, where the trim times below fall back to an invalid time. A caller
  // therefore cannot tell a missing strip from a start at zero here.
  Time getCurrentStartTime() const { return scrollView_ ? scrollView_->getCurrentStartTime() : Time::zero(); }
  Time editingTrimCurrentTime() { return scrollView_ ? scrollView_->editingTrimCurrentTime() : Time::invalid(); }
  // Without a strip this is an invalid time, so check isValid() before doing arithmetic with it.
  Time trimStartTime() const { return scrollView_ ? scrollView_->trimStartTime() : Time::invalid(); }
  Time trimEndTime() const { return scrollView_ ? scrollView_->trimEndTime() : Time::invalid(); }
  TimeRange activeTrimRange() const { return scrollView_ ? scrollView_->activeTrimRange() : TimeRange::invalid(); }
  void setTrimRange(TimeRange range) {
    if (scrollView_) scrollView_->setTrimRange(range);
  }
  void clearTrim();
  void clearTrimStateForTransition() { scrollView_->clearTrimState(); }
  void addTagoraAtTime(Time time) { scrollView_->addTagoraAtTime(time); }
  void removeAllTagoras() { scrollView_->removeAllTagoras(); }
  // A borrowed pointer for building constraints: it is null before the strip exists and must not
  // outlive the strip.
  platform::View* getViewForUseAsTopConstraint() const { return scrollView_.get(); }
  platform::View* getCenterButtonViewForConstraints() const { return centerLineButton_.get(); }

  platform::View* hitTest(platform::Point point) override;
  // The empty body ends the press here; it is not passed on to the base class.
  void mouseDown(const platform::MouseEvent&) override {}
  void layout() override;

  // Editing.
  void enableKeyframeMode(bool enabled) { enableKeyframeMode(enabled, nullptr, nullptr); }
  void enableKeyframeMode(bool enabled, const std::shared_ptr<CocoaKeyframingState>& state, Completion completion);
  void keyframeModeSetupForEnabled(bool enabled, const std::shared_ptr<CocoaKeyframingState>& state,
                                   Completion completion);
  void updateKeyframeModeWithNewInitialState(const std::shared_ptr<CocoaKeyframingState>& state, Completion completion);
  // Goes further than emptying the strip: the strip then calls clearAll() on its back end
  // delegate, so the application side is told as well.
  void clearAllKeyframingState() { scrollView_->clearAllKeyframesAndMoments(); }
  void centerButtonClicked();
  void addKeyframe();
  void deleteKeyframe();
  void addMoment();
  void deleteMoment();
  void addTrimPoint();
  void keyframeEditModeChange(bool editing);
  void keyframeEditModeAfterLogicForChange(bool editing);
  void keyframeEditCancel();
  void keyframeEditDelete();
  // The strip looks up the marker under the centre line and sends its keyframe through
  // updateKeyframe() below. Whether that worked is dropped here; with no marker in reach nothing
  // is sent.
  void keyframeEditUpdate() { scrollView_->updateKeyframe(); }
  // The mode is tested first, so useEditMode() is not called outside keyframe mode.
  bool onKeyframeToUpdate() { return currentMode_ == 1 && useEditMode(); }
  bool useEditMode();
  void editCheck() { editCheckWithChangeCurrentEditingToNo(false); }
  void editCheckWithChangeCurrentEditingToNo(bool changeToNo);
  void easingEditCheck();
  void hideEasingEdit();
  uint64_t currentEasing();
  bool setCurrentEasing(uint64_t easing);
  bool setCurrentEasingForAll(uint64_t easing);
  bool setMotionBlurEnabled(bool enabled, float shutterAngle);
  bool setAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float shutterAngle);
  void setMotionBlurOnAllActiveTransitionsEnabled(bool enabled);

  // The strip's reports.
  void startingDrag() override;
  void endingDrag() override;
  void userScrubbedToPercent(double percent) override;
  void updateCurrentPercentLabel() override;
  // The strip sends this after moments change, with whether an element of the current mode now
  // lies under the centre line.
  void enableEditMode(bool enabled) override { centerLineButton_->enableEditMode(enabled); }
  void trimReset() override;
  // Hides the button instead of disabling it, so reenableCenterButton(), which restores just the
  // enabled flag, does not bring it back.
  void trimFinished() override { centerLineButton_->setHidden(true); }
  // Brackets an animated insert or removal of moments: true arrives before the strip starts to
  // move, false once the animation has completed.
  void momentInsert(bool inserting) override;

  // The strip's edit requests, handed to the keyframing delegate.
  Result addKeyframeAtTime(Time time) override;
  // The range starts at the time under the centre line and has the duration the strip was asked
  // for.
  Result addMomentForTimeRange(TimeRange range) override;
  bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) override;
  // Comes repeatedly while a moment's handle is dragged. The duration is the whole new length, not
  // the difference from the old one.
  Result updateMoment(const std::shared_ptr<CocoaMoment>& moment, Time newDuration) override;
  Result deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) override;
  Result deleteMoment(const std::shared_ptr<CocoaMoment>& moment) override;
  Result updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) override;
  // Takes a percent, while the keyframing delegate's matching call takes a time, so the two values
  // must not be passed through unchanged.
  void tappedKeyframeAtPercent(double percent) override;
  // The strip calls this after it has removed its own elements. Calling clearAllKeyframingState()
  // from here would come straight back and loop.
  void clearAll() override;
  void trimStartedAtTime(Time time) override;
  // The strip passes false for resultOfDrag when a modification result moved the trim point and
  // not the user's hand.
  void trimTimeUpdated(Time time, bool forStartPosition, bool resultOfDrag) override;
  void trimHandleGrabbedforTrimPosition(bool startHandle) override;
  void trimHandleReleasedforTrimPosition(bool startHandle) override;

  // State.
  bool keyframeModeEnabled() const { return keyframeModeEnabled_; }
  bool inReviewMode() const { return inReviewMode_; }
  bool easingTransitionEditable() const { return easingTransitionEditable_; }
  uint64_t easingTransitionEasing() const { return easingTransitionEasing_; }
  bool transitionMotionBlurEnabled() const { return transitionMotionBlurEnabled_; }
  float transitionMotionBlurShutterAngle() const { return transitionMotionBlurShutterAngle_; }
  bool userGrabbingStartTrimHandle() const { return userGrabbingStartTrimHandle_; }
  bool userGrabbingEndTrimHandle() const { return userGrabbingEndTrimHandle_; }
  bool trimHandleDraggingStarted() const { return trimHandleDraggingStarted_; }
  void setTrimHandleDraggingStarted(bool started) { trimHandleDraggingStarted_ = started; }
  bool centerButtonEnabled() const { return centerButtonEnabled_; }
  bool editModeCheckEnabled() const { return editModeCheckEnabled_; }
  // Writes the field alone, with no layout change, no call to the strip and no completion. Use
  // setMode() for a real change of mode.
  void setCurrentMode(uint64_t mode) { currentMode_ = mode; }
  const std::shared_ptr<KeyframeScrubberScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<ScrubberCenterLineView>& centerLine() const { return centerLine_; }
  const std::shared_ptr<KeyframeModeCenterButton>& centerLineButton() const { return centerLineButton_; }
  const std::shared_ptr<PassthroughView>& timeLabelBackgroundView() const { return timeLabelBackgroundView_; }
  const std::shared_ptr<PassthroughLabel>& currentTimeLabel() const { return currentTimeLabel_; }
  const platform::LayoutConstraintPtr& currentTimeLabelCenterYConstraint() const { return labelCenterY_; }
  const platform::LayoutConstraintPtr& traditionalHeightConstraint() const { return traditionalHeight_; }
  const platform::LayoutConstraintPtr& expandedHeightConstraint() const { return expandedHeight_; }
  // Public and assignable, unlike the other views, and null until somebody sets them.
  std::shared_ptr<TrimJumpButton> minTrimJumpButton, maxTrimJumpButton;

  // Locks the weak pointer on each call, so the answer is null once the delegate is gone; check
  // it, and hold the returned pointer for as long as it is used.
  std::shared_ptr<KeyframeScrubberDelegate> scrubberDelegate() const { return scrubberDelegate_.lock(); }
  void setScrubberDelegate(std::weak_ptr<KeyframeScrubberDelegate> d) { scrubberDelegate_ = std::move(d); }
  std::shared_ptr<KeyframeScrubberKeyframingDelegate> keyframingDelegate() const { return keyframingDelegate_.lock(); }
  void setKeyframingDelegate(std::weak_ptr<KeyframeScrubberKeyframingDelegate> d) { keyframingDelegate_ = std::move(d); }

  // The error result of an edit asked for with no keyframing delegate set.
  static Result noKeyframingDelegateResult();

 protected:
  explicit KeyframeScrubber(platform::Rect frame) : PassthroughView(frame) {}

 private:
  void commonInit();
  std::shared_ptr<KeyframeScrubber> self();
  void startingDragCall();
  void endingDragCheckAndCall();
  // Puts back the stored choice and not simply true, so a button the application switched off
  // stays off after a temporary disable.
  void reenableCenterButton() { centerLineButton_->setEnabled(centerButtonEnabled_); }
  void setModeFinalCall(uint64_t previous, uint64_t mode, bool keepTrim, bool easingCheck, Completion completion);
  void changeConstraintsFrom(uint64_t previous, uint64_t mode);
  void modeChangeEnabledCall(bool enabled);

  bool keyframeModeEnabled_ = false;
  bool inReviewMode_ = false;
  bool isEnabled_ = true;
  bool easingTransitionEditable_ = false;
  bool transitionMotionBlurEnabled_ = false;
  // One flag per handle, so code can tell which end of the trim range is being held.
  bool userGrabbingStartTrimHandle_ = false, userGrabbingEndTrimHandle_ = false;
  bool trimHandleDraggingStarted_ = false;
  // The lasting choice for the centre button, kept apart from the button's own state so that it
  // survives a temporary disable.
  bool centerButtonEnabled_ = true;
  bool editModeCheckEnabled_ = true;
  float transitionMotionBlurShutterAngle_ = 0;
  uint64_t easingTransitionEasing_ = 0;
  uint64_t currentMode_ = 0;
  std::weak_ptr<KeyframeScrubberDelegate> scrubberDelegate_;
  std::weak_ptr<KeyframeScrubberKeyframingDelegate> keyframingDelegate_;
  std::shared_ptr<KeyframeScrubberScrollView> scrollView_;
  std::shared_ptr<ScrubberCenterLineView> centerLine_;
  std::shared_ptr<KeyframeModeCenterButton> centerLineButton_;
  platform::LayoutConstraintPtr traditionalHeight_, expandedHeight_, labelCenterY_;
  std::shared_ptr<PassthroughView> timeLabelBackgroundView_;
  std::shared_ptr<PassthroughLabel> currentTimeLabel_;
};
