/*
 * Declares a scroll view that ties a media duration to a strip of draggable elements. Offsets are
 * points along the strip, percents are fractions of its width, and the total duration links both
 * to time, so a duration has to be set before the conversions give useful results. The clip view
 * supplies the scroll percent, which is cached here on each read, and the document view supplies
 * the scale and the strip. User input comes in through the delegate interfaces the class
 * implements and goes out through two weakly held delegates.
 */
#pragma once
// The scrolling content of the keyframe timeline: the clip shown as a strip at 40 points per
// second, scrolled under a fixed centre line whose time is the player's current time. It maps
// between times, element offsets along the strip and scroll percents, keeps the element nodes
// of the strip, and reports the user's scrubbing. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "OmniraKit/Timeline/CircleImageTapDelegate.h"
#include "OmniraKit/Timeline/DraggableClipView.h"
#include "OmniraKit/Timeline/DraggableClipViewDelegate.h"
#include "OmniraKit/Timeline/DraggingView.h"
#include "OmniraKit/Timeline/EasingTransitionState.h"
#include "OmniraKit/Timeline/ElementDraggingDelegate.h"
#include "OmniraKit/Timeline/ElementNode.h"
#include "OmniraKit/Timeline/InvisibleScroller.h"
#include "OmniraKit/Timeline/KeyframeBackendScrollViewDelegate.h"
#include "OmniraKit/Timeline/KeyframeScrollViewUpdates.h"
#include "OmniraKit/Timeline/MomentNode.h"
#include "OmniraKit/Timeline/NearestKeyframe.h"
#include "OmniraKit/Timeline/PassthroughLabel.h"
#include "OmniraKit/Timeline/PassthroughView.h"
#include "OmniraKit/Timeline/ScrubberScrollViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"
#include "platform/ui/ScrollView.h"

// Those used below appear only behind shared_ptr, so these declarations are enough here; code that
// reaches into their members needs the full definitions.
class CocoaKeyframe;
class CocoaKeyframingModificationResult;
class CocoaKeyframingState;
class CocoaMoment;

// Has to be owned by a shared_ptr, since setup hands out shared and weak pointers to the view
// itself. It is its clip view's dragging delegate, and the other two interfaces let element views
// pass their drags and taps to it.
class KeyframeScrubberScrollView : public platform::ScrollView,
                                   public DraggableClipViewDelegate,
                                   public ElementDraggingDelegate,
                                   public CircleImageTapDelegate {
 public:
  using Time = platform::media::Time;
  using Constraints = std::vector<platform::LayoutConstraintPtr>;

  // The only public way to make one: it constructs the view and then runs commonInit, so callers
  // never see it without its clip view and document view.
  static std::shared_ptr<KeyframeScrubberScrollView> create(platform::Rect frame = {});
  // The timeline's accent: handles, bubbles, trim frame, transitions, markers.
  static constexpr platform::Color kAccent = platform::Color::rgb255(23, 176, 253);
  // Unregisters the two live-scroll observers added during setup.
  ~KeyframeScrubberScrollView() override;

  // Mapping.
  double widthOfTime(Time time) const;
  // Inverse of widthOfTime for valid times: at 40 points per second, 100 points give 2.5 s.
  double secondsOfWidth(double width) const;
  double timeOfWidthSeconds(double width) const { return secondsOfWidth(width); }
  // The result takes the timescale of the total duration, or 100000 while that is invalid.
  Time timeOfWidth(double width) const;
  // Records the duration as the initial one too and resizes the document. Invalid or unchanged
  // durations are ignored.
  void setDuration(Time duration);
  // Changes only the total duration and its cached seconds. The initial duration, the width
  // constraint and the document's frame keep their values, so a caller that needs a new width has
  // to set it.
  void setDurationInternal(Time duration);
  // Includes the side padding, unlike currentWidth, and is 0 for an invalid duration.
  double scrubberWidthForDuration(Time duration) const;
  Time getDurationTime() const { return totalDuration_; }
  double getDurationSeconds() const { return totalDurationSeconds_; }
  // Width of the strip alone, worked out from the total duration and not read from a view's frame.
  double currentWidth() const;
  // A percent is a fraction, with 1 for the whole strip: 0.25 of a 400-point strip is offset 100.
  // Values outside 0 to 1 are not clamped.
  double elementOffsetForPercent(double percent) const { return percent * currentWidth(); }
  // For a caller with its own strip width, for example one that differs from the width of the
  // current duration.
  double elementOffsetForPercentForWidth(double percent, double width) const { return percent * width; }
  double elementOffsetForTime(Time time) const { return widthOfTime(time); }
  // 0 while the strip has no width (no duration yet), never a division by zero.
  double percentForElementOffset(double offset) const;
  // Offsets are measured from the start of the strip, so the document's side padding must not be
  // included.
  Time timeForElementOffset(double offset) const { return timeOfWidth(offset); }
  // Zero while the total duration is zero or less; otherwise the result keeps the duration's
  // timescale.
  Time timeForPercent(double percent) const;
  // Inverse of timeForPercent, also 0 while the total duration is zero or less. A time past the
  // end gives more than 1.
  double percentForTime(Time time) const;
  // Works like timeForPercent but from the cached seconds, and returns zero only when they are
  // exactly 0.
  Time timeForPercentAlt(double percent) const;
  // Not const, because reading the percent asks the clip view and stores the answer in
  // internalPercent_.
  Time currentTime() { return timeForPercent(currentPercent()); }
  Time currentTimeAlt() { return timeForPercentAlt(currentPercent()); }
  double stripPatternPercentAtOffset(double offset) const;

  // Scrolling.
  double currentPercent() { return currentPercentAndWidth(nullptr); }
  // Width is passed on to the clip view and may be null, as currentPercent shows.
  double currentPercentAndWidth(double* width);
  double currentPercentGivenWidth(double width);
  // Hands the clip view the width computed from the duration, so the answer does not depend on a
  // width the clip view finds for itself.
  double animationIndependentCurrentPercent() { return currentPercentGivenWidth(currentWidth()); }
  // Does nothing, and does not run the completion, while the clip view or document view is absent.
  void setPercent(double percent, DraggableClipView::Completion completion);
  void setOffset(double offset, DraggableClipView::Completion completion);
  double minVisibleScrollPosition() const;
  // Stops wheel events in this view and passes the same setting to the clip view, so the two stay
  // in step.
  void enableScrolling(bool enabled);
  void enableElementTap(bool enabled) { elementTapsEnabled_ = enabled; }

  // Borrowed pointer: the document view owns the strip, so callers must not delete it or keep it
  // longer than that view. Null while there is no document view.
  platform::View* stripView() const { return internalView_ ? internalView_->stripView().get() : nullptr; }
  platform::View* stripPatternView() const { return internalView_ ? internalView_->stripPatternView().get() : nullptr; }
  double getStripPadding() const { return internalView_ ? internalView_->getStripPadding() : 0; }
  double getStripTopPadding() const { return internalView_ ? internalView_->getStripTopPadding() : 0; }
  double getStripBottomPadding() const { return internalView_ ? internalView_->getStripBottomPadding() : 0; }

  // Reaches keyframes, moments and the two trim handles. It runs on each reflected step of a live
  // scroll, when the elements move under the pointer.
  void updateCursorRects();
  platform::View* hitTest(platform::Point point) override;
  void layout() override;
  // Tells the user's scrolling from other scrolling by the two gesture flags, and updates the
  // centre of the trim in both cases.
  void reflectScrolledClipView(platform::ClipView& clip) override;
  void scrollWheel(const platform::MouseEvent& event) override;

  // Clip-view drags.
  void dragViewClicked() override;
  void dragViewReleased() override;
  // Element drags: trim handles and moment handles move; anything else answers 0.
  double userDraggedViewForNode(ElementView& view, ElementNode& node, double delta,
                                const platform::MouseEvent& event) override;
  void userGrabbedViewForNode(ElementView& view, ElementNode& node) override;
  void userReleasedViewForNode(ElementView& view, ElementNode& node) override;
  void isTapped(CircleImageView& view) override;

  // Trim range. Completions get whether a point was placed.
  using TrimCompletion = std::function<void(bool)>;
  void addTrimPointWithCompletion(TrimCompletion completion);
  void startTrimWithOffset(double offset, TrimCompletion completion);
  void endTrimWithOffset(double offset, bool animate, TrimCompletion completion);
  double trimCenterYPosition() const;
  double currentClipSectionWidth();
  void updateCenterTrim();
  void updateTrimDurationLabelForTime(Time time);
  void hideTrimDurationLabel(bool hide);
  platform::EdgeInsets calculateTrimInsets() const;
  // A range over an existing one replaces it.
  void setTrimRange(platform::media::TimeRange range);
  void fadeTrim(bool fade, bool animated);
  void unlockTrimConstraintsForKeyframingEdit();
  void clearTrimWithTrimNotification(bool notify);
  void clearTrimState();
  void clearTrimUIWithTrimNotification(bool notify);

  // Trim handles and queries.
  void updateTrimTimeLabelStartForTime(bool start, Time time);
  void updateTrimTimeLabelStartVisible(bool start, bool visible);
  bool trimLengthLongEnough();
  void makeMinTrimWidth();
  double minTrimWidth();
  double startTrimPosition() const;
  double endTrimPosition() const;
  double trimStartPercent() const;
  double trimEndPercent() const;
  Time trimStartTime() const;
  Time trimEndTime() const;
  platform::media::TimeRange activeTrimRange() const;
  double getTrimDurationSeconds() const;
  Time getCurrentStartTime() const;
  Time editingTrimCurrentTime();
  // While this is true, the percent sent to the delegate is held between trimStartPercent and
  // trimEndPercent.
  bool clampScrollPercentToTrimRange() const;
  bool atEndOfScrubber();
  void scrollInsideTrimWithCompletion(DraggableClipView::Completion completion);
  void trimInteractionEnabled(bool enabled);
  double dragStartTrimHandle(double delta);
  double dragEndTrimHandle(double delta);

  // Keyframe transitions and easing.
  void createTransitionBetweenFirstKeyframe(const ElementNodePtr& first, const ElementNodePtr& second);
  std::shared_ptr<platform::DrawnImage> createTransitionPatternImage() const;
  void deleteTransitionOfKeyframe(const ElementNodePtr& node);
  NearestKeyframe nearestKeyframeToPositionPercent(double percent) const;
  EasingTransitionState easingEditableOnPercent(double percent);
  std::shared_ptr<CocoaKeyframe> keyframeForEasingOnPercent(double percent) const;
  // Passes no node, so the fade runs without a keyframe to show the easing edit for.
  void fadeEasingEdit() { fadeEasingEditAndShowOneForKeyframe(nullptr); }
  void fadeEasingEditAndShowOneForKeyframe(const ElementNodePtr& node);
  void updateAllKeyframeTransitionsToEasing(uint64_t easing);
  void setAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float angle);
  void setMotionBlurOnAllActiveTransitionsEnabled(bool enabled);

  // Elements under a position, edit entry points and interaction modes.
  ElementNodePtr getElementForMode(uint64_t mode, double percent, double width) const;
  bool elementForModeOnPercentForWidth(uint64_t mode, double percent, double width) const {
    return getElementForMode(mode, percent, width) != nullptr;
  }
  // Uses the width of the current duration; call the longer form when the strip is being measured
  // at another width.
  bool elementForModeOnPercent(uint64_t mode, double percent) const {
    return elementForModeOnPercentForWidth(mode, percent, currentWidth());
  }
  bool addKeyframe();
  bool updateKeyframe();
  bool deleteKeyframe();
  void addMomentOfDuration(Time duration, DraggableClipView::Completion completion);
  void deleteCurrentMomentWithCompletion(DraggableClipView::Completion completion);
  void scrollToElement(const ElementNodePtr& node, DraggableClipView::Completion completion);
  void enterKeyframeEditModeWithCompletion(DraggableClipView::Completion completion);
  double dragMoment(MomentNode& node, double delta);
  void setCurrentMode(uint64_t mode);
  void updateTagoraNodes();
  void setInteractionForMode(uint64_t mode, bool enabled);
  void keyframeEditInteraction(bool editing);
  // Switches off moments only; keyframes and tagoras keep the interaction they had.
  void reviewModeInteraction() { momentInteractionEnabled(false); }
  void disableAllElementInteraction();
  void keyframeInteractionEnabled(bool enabled);
  void tagoraInteractionEnabled(bool enabled);
  void momentInteractionEnabled(bool enabled);
  void fadeForMode(uint64_t mode);
  void removeViewAndConstraintsForNode(const ElementNodePtr& node);
  void clearAllKeyframesAndMoments();
  void clearAllKeyframesAndMomentsInternalWithTrimNotification(bool notify);
  bool anyActiveElements() const;

  // Elements from a keyframing state and from modification results.
  using Result = KeyframeBackendScrollViewDelegate::Result;
  void loadInitialState(const std::shared_ptr<CocoaKeyframingState>& state);
  KeyframeScrollViewUpdatesPtr getUpdatesFromModificationResult(const Result& result);
  bool updateFromModificationResult(const Result& result, DraggableClipView::Completion completion);
  bool updateJustConstraintsFromModificationResult(const Result& result);
  void processUpdates(const KeyframeScrollViewUpdatesPtr& updates, double duration,
                      DraggableClipView::Completion completion);
  void processJustConstraintsFromUpdates(const KeyframeScrollViewUpdates& updates);
  void animationBlockForUpdates(const KeyframeScrollViewUpdates& updates);
  void completionBlockForUpdates(const KeyframeScrollViewUpdates& updates, const DraggableClipView::Completion& completion);
  void transitionCheck();
  void addKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  void addKeyframeAtOffset(double offset, const std::shared_ptr<CocoaKeyframe>& keyframe);
  KeyframeScrollViewUpdatesPtr updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  void deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  // Moves both trim handles to a changed range; an invalid range clears the trim.
  KeyframeScrollViewUpdatesPtr updateTrimRange(platform::media::TimeRange range);
  void addTagoraAtTime(Time time);
  void removeAllTagoras();

  // Moments.
  KeyframeScrollViewUpdatesPtr addMoment(const std::shared_ptr<CocoaMoment>& moment, bool initial);
  KeyframeScrollViewUpdatesPtr addMomentOfWidth(double width, double offset, const std::shared_ptr<CocoaMoment>& moment,
                                                bool initial);
  KeyframeScrollViewUpdatesPtr updateMoment(const std::shared_ptr<CocoaMoment>& moment);
  KeyframeScrollViewUpdatesPtr deleteMoment(const std::shared_ptr<CocoaMoment>& moment);
  // "%ds" of a duration rounded to whole seconds.
  static std::string momentDurationText(Time duration);
  // Three consecutive widths in points. Each starts at 0, so a run that does not occur needs no
  // special value.
  struct Runs {
    double before = 0, active = 0, after = 0;
  };
  // The inactive, active and inactive runs from a moment's offset on, as the strip is colored,
  // when inserting (the strip grows by the width) or deleting.
  Runs insertionRuns(double offset, double width) const;
  Runs deletionRuns(double offset, double width) const;
  // Scrolls animated to a percent, then reports it and the end of the drag, then completes.
  void scrollReportingToPercent(double percent, DraggableClipView::Completion completion);

  // State.
  const std::shared_ptr<DraggableClipView>& dragClipView() const { return dragClipView_; }
  const std::shared_ptr<DraggingView>& internalView() const { return internalView_; }
  // Its constant is the strip's width plus the side padding, not the strip alone.
  const platform::LayoutConstraintPtr& widthConstraint() const { return widthConstraint_; }
  double internalViewSidePadding() const { return internalViewSidePadding_; }
  // The last duration accepted by setDuration; later calls to setDurationInternal do not change
  // it.
  Time initialDuration() const { return initialDuration_; }
  // The cached percent as it stands. Use currentPercent to have it refreshed from the clip view
  // first.
  double internalPercent() const { return internalPercent_; }
  bool currentlyScrolling() const { return currentlyScrolling_; }
  bool currentlyDragging() const { return currentlyDragging_; }
  bool scrollEnabled() const { return scrollEnabled_; }
  bool elementTapsEnabled() const { return elementTapsEnabled_; }
  double trimStartOffset() const { return trimStartOffset_; }
  double trimEndOffset() const { return trimEndOffset_; }
  bool bothTrimPointsDown() const { return bothTrimPointsDown_; }
  bool trimDragActive() const { return trimDragActive_; }
  bool trimDurationLabelHidden() const { return hideTrimDurationLabel_; }
  uint64_t currentMode() const { return currentMode_; }
  // Stores the number and nothing else: no constraints, fades or interaction settings follow from
  // it.
  void setCurrentModeValue(uint64_t mode) { currentMode_ = mode; }

  // Returns the map itself, so changes made by a caller take effect here directly. An entry may
  // hold a null node, which has to be tested before use.
  std::map<uint64_t, ElementNodePtr>& keyframes() { return keyframes_; }
  std::map<uint64_t, std::shared_ptr<MomentNode>>& moments() { return moments_; }
  std::vector<ElementNodePtr>& tagoraNodes() { return tagoraNodes_; }
  // Null while there is no such handle, so test each one separately.
  ElementNodePtr startTrimElement, endTrimElement;
  // The trim picture.
  platform::ViewPtr startTrimTimeBackgroundView, endTrimTimeBackgroundView;
  std::shared_ptr<platform::Label> startTrimTimeLabel, endTrimTimeLabel;
  platform::ViewPtr trimCenterView, topTrimView, middleTrimView, bottomTrimView;
  std::shared_ptr<PassthroughLabel> trimDurationLabel;
  platform::LayoutConstraintPtr middleTrimCollapsedHeight, middleTrimOpenHeight;

  // Per-mode constraint lists; the playback list is never made, so it stays null.
  std::shared_ptr<Constraints> momentModeConstraints, keyframeModeConstraints, trimModeConstraints,
      easingEditModeConstraints, playbackModeConstraints, activeModeConstraints;
  Constraints trimUIConstraints;

  // Null when no delegate was set or it has been destroyed. Keep the returned pointer for the
  // length of the call, as it is what holds the delegate alive.
  std::shared_ptr<KeyframeBackendScrollViewDelegate> keyframeBackendDelegate() const { return backendDelegate_.lock(); }
  void setKeyframeBackendDelegate(std::weak_ptr<KeyframeBackendScrollViewDelegate> d) { backendDelegate_ = std::move(d); }
  std::shared_ptr<ScrubberScrollViewDelegate> scrubberScrollViewDelegate() const { return scrubDelegate_.lock(); }
  void setScrubberScrollViewDelegate(std::weak_ptr<ScrubberScrollViewDelegate> d) { scrubDelegate_ = std::move(d); }

 protected:
  // Leaves the views, constraints and observers unset; create completes the object.
  explicit KeyframeScrubberScrollView(platform::Rect frame) : ScrollView(frame) {}

 private:
  // Meant to run once, straight after construction. A second run would make new views and register
  // a second pair of observers.
  void commonInit();
  // Called at the end of layout, once the document has its height and has laid out its strip,
  // because elements are placed relative to them.
  void placeElements();
  Runs runsToStripEnd(double offset, double width, double stripEnd) const;
  static void deactivateTagoraConstraints(ElementNode& node);
  std::shared_ptr<KeyframeScrubberScrollView> self();
  ElementNodePtr makeTrimHandle(double offset);
  void makeTrimBubble(bool start);
  void makeTrimFrame();
  void userChangedPercent();
  void scrollStart(const platform::Notification& notification);
  void scrollEnd(const platform::Notification& notification);
  // Needed because the observers are registered without naming a sender, so another scroll view's
  // notifications can arrive too.
  bool isFromThisView(const platform::Notification& notification) const;

  std::shared_ptr<DraggableClipView> dragClipView_;
  // True between this view's live-scroll start and end notifications. Either this flag or the next
  // one is enough for movement to be reported.
  bool currentlyScrolling_ = false;
  bool currentlyDragging_ = false;
  // Created at 800 points and kept for the life of the view; only its constant is changed by
  // setDuration.
  platform::LayoutConstraintPtr widthConstraint_;
  // Ordered by the numeric key, which says nothing by itself about the order along the strip.
  std::map<uint64_t, ElementNodePtr> keyframes_;
  std::map<uint64_t, std::shared_ptr<MomentNode>> moments_;
  std::vector<ElementNodePtr> tagoraNodes_;
  std::shared_ptr<DraggingView> internalView_;
  // Total for both sides, so half of it, 40 points, lies before the strip. The fixed 40 in
  // layout's inset depends on this value and has to change with it.
  double internalViewSidePadding_ = 80;
  bool scrollEnabled_ = true;
  Time initialDuration_;
  Time totalDuration_;
  // The seconds of totalDuration_, cached. Write both through setDurationInternal, or the two
  // percent-to-time conversions will disagree.
  double totalDurationSeconds_ = 0;
  double trimStartOffset_ = -1, trimEndOffset_ = -1;
  bool bothTrimPointsDown_ = false;
  bool trimDragActive_ = false;
  bool hideTrimDurationLabel_ = false;
  // Empty until a value is stored, which keeps a width not yet known apart from a width of 0.
  std::optional<float> minTrimWidth_;
  bool elementTapsEnabled_ = true;
  // Both delegates are held weakly, so a delegate that owns this view forms no ownership cycle
  // with it.
  std::weak_ptr<KeyframeBackendScrollViewDelegate> backendDelegate_;
  std::weak_ptr<ScrubberScrollViewDelegate> scrubDelegate_;
  uint64_t currentMode_ = 0;
  double internalPercent_ = 0;
  // Without these tokens the destructor could not remove the registrations, so a new observer has
  // to be added here as well.
  std::vector<platform::NotificationCenter::Token> observers_;
};
