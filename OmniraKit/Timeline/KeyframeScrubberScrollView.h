#pragma once
// The scrolling content of the keyframe timeline: the clip shown as a strip at 40 points per
// second, scrolled under a fixed centre line whose time is the player's current time. It maps
// between times, element offsets along the strip and scroll percents, keeps the element nodes
// of the strip, and reports the user's scrubbing. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "OmniraKit/Timeline/CircleImageTapDelegate.h"
#include "OmniraKit/Timeline/DraggableClipView.h"
#include "OmniraKit/Timeline/DraggableClipViewDelegate.h"
#include "OmniraKit/Timeline/DraggingView.h"
#include "OmniraKit/Timeline/ElementDraggingDelegate.h"
#include "OmniraKit/Timeline/ElementNode.h"
#include "OmniraKit/Timeline/InvisibleScroller.h"
#include "OmniraKit/Timeline/KeyframeBackendScrollViewDelegate.h"
#include "OmniraKit/Timeline/MomentNode.h"
#include "OmniraKit/Timeline/ScrubberScrollViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Time.h"
#include "platform/ui/ScrollView.h"

class KeyframeScrubberScrollView : public platform::ScrollView,
                                   public DraggableClipViewDelegate,
                                   public ElementDraggingDelegate,
                                   public CircleImageTapDelegate {
 public:
  using Time = platform::media::Time;
  using Constraints = std::vector<platform::LayoutConstraintPtr>;

  static std::shared_ptr<KeyframeScrubberScrollView> create(platform::Rect frame = {});
  ~KeyframeScrubberScrollView() override;

  // Mapping.
  double widthOfTime(Time time) const;
  double secondsOfWidth(double width) const;
  double timeOfWidthSeconds(double width) const { return secondsOfWidth(width); }
  Time timeOfWidth(double width) const;
  void setDuration(Time duration);
  void setDurationInternal(Time duration);
  double scrubberWidthForDuration(Time duration) const;
  Time getDurationTime() const { return totalDuration_; }
  double getDurationSeconds() const { return totalDurationSeconds_; }
  double currentWidth() const;
  double elementOffsetForPercent(double percent) const { return percent * currentWidth(); }
  double elementOffsetForPercentForWidth(double percent, double width) const { return percent * width; }
  double elementOffsetForTime(Time time) const { return widthOfTime(time); }
  // 0 while the strip has no width (no duration yet), never a division by zero.
  double percentForElementOffset(double offset) const;
  Time timeForElementOffset(double offset) const { return timeOfWidth(offset); }
  Time timeForPercent(double percent) const;
  double percentForTime(Time time) const;
  Time timeForPercentAlt(double percent) const;
  Time currentTime() { return timeForPercent(currentPercent()); }
  Time currentTimeAlt() { return timeForPercentAlt(currentPercent()); }
  double stripPatternPercentAtOffset(double offset) const;

  // Scrolling.
  double currentPercent() { return currentPercentAndWidth(nullptr); }
  double currentPercentAndWidth(double* width);
  double currentPercentGivenWidth(double width);
  double animationIndependentCurrentPercent() { return currentPercentGivenWidth(currentWidth()); }
  void setPercent(double percent, DraggableClipView::Completion completion);
  void setOffset(double offset, DraggableClipView::Completion completion);
  double minVisibleScrollPosition() const;
  void enableScrolling(bool enabled);
  void enableElementTap(bool enabled) { elementTapsEnabled_ = enabled; }

  platform::View* stripView() const { return internalView_ ? internalView_->stripView().get() : nullptr; }
  platform::View* stripPatternView() const { return internalView_ ? internalView_->stripPatternView().get() : nullptr; }
  double getStripPadding() const { return internalView_ ? internalView_->getStripPadding() : 0; }
  double getStripTopPadding() const { return internalView_ ? internalView_->getStripTopPadding() : 0; }
  double getStripBottomPadding() const { return internalView_ ? internalView_->getStripBottomPadding() : 0; }

  void updateCursorRects();
  platform::View* hitTest(platform::Point point) override;
  void layout() override;
  void reflectScrolledClipView(platform::ClipView& clip) override;
  void scrollWheel(const platform::MouseEvent& event) override;

  // Clip-view drags.
  void dragViewClicked() override;
  void dragViewReleased() override;
  // Element drags and taps are handled by the editing code; until then they move nothing.
  double userDraggedViewForNode(ElementView&, ElementNode&, double, const platform::MouseEvent&) override { return 0; }
  void userGrabbedViewForNode(ElementView&, ElementNode&) override {}
  void userReleasedViewForNode(ElementView&, ElementNode&) override {}
  void isTapped(CircleImageView&) override {}

  // State.
  const std::shared_ptr<DraggableClipView>& dragClipView() const { return dragClipView_; }
  const std::shared_ptr<DraggingView>& internalView() const { return internalView_; }
  const platform::LayoutConstraintPtr& widthConstraint() const { return widthConstraint_; }
  double internalViewSidePadding() const { return internalViewSidePadding_; }
  Time initialDuration() const { return initialDuration_; }
  double internalPercent() const { return internalPercent_; }
  bool currentlyScrolling() const { return currentlyScrolling_; }
  bool currentlyDragging() const { return currentlyDragging_; }
  bool scrollEnabled() const { return scrollEnabled_; }
  bool elementTapsEnabled() const { return elementTapsEnabled_; }
  double trimStartOffset() const { return trimStartOffset_; }
  double trimEndOffset() const { return trimEndOffset_; }
  uint64_t currentMode() const { return currentMode_; }
  void setCurrentModeValue(uint64_t mode) { currentMode_ = mode; }

  std::map<uint64_t, ElementNodePtr>& keyframes() { return keyframes_; }
  std::map<uint64_t, std::shared_ptr<MomentNode>>& moments() { return moments_; }
  std::vector<ElementNodePtr>& tagoraNodes() { return tagoraNodes_; }
  ElementNodePtr startTrimElement, endTrimElement;

  // Per-mode constraint lists; the playback list is never made, so it stays null.
  std::shared_ptr<Constraints> momentModeConstraints, keyframeModeConstraints, trimModeConstraints,
      easingEditModeConstraints, playbackModeConstraints, activeModeConstraints;
  Constraints trimUIConstraints;

  std::shared_ptr<KeyframeBackendScrollViewDelegate> keyframeBackendDelegate() const { return backendDelegate_.lock(); }
  void setKeyframeBackendDelegate(std::weak_ptr<KeyframeBackendScrollViewDelegate> d) { backendDelegate_ = std::move(d); }
  std::shared_ptr<ScrubberScrollViewDelegate> scrubberScrollViewDelegate() const { return scrubDelegate_.lock(); }
  void setScrubberScrollViewDelegate(std::weak_ptr<ScrubberScrollViewDelegate> d) { scrubDelegate_ = std::move(d); }

 protected:
  explicit KeyframeScrubberScrollView(platform::Rect frame) : ScrollView(frame) {}

 private:
  void commonInit();
  void userChangedPercent();
  void scrollStart(const platform::Notification& notification);
  void scrollEnd(const platform::Notification& notification);
  bool isFromThisView(const platform::Notification& notification) const;

  std::shared_ptr<DraggableClipView> dragClipView_;
  bool currentlyScrolling_ = false;
  bool currentlyDragging_ = false;
  platform::LayoutConstraintPtr widthConstraint_;
  std::map<uint64_t, ElementNodePtr> keyframes_;
  std::map<uint64_t, std::shared_ptr<MomentNode>> moments_;
  std::vector<ElementNodePtr> tagoraNodes_;
  std::shared_ptr<DraggingView> internalView_;
  double internalViewSidePadding_ = 80;
  bool scrollEnabled_ = true;
  Time initialDuration_;
  Time totalDuration_;
  double totalDurationSeconds_ = 0;
  double trimStartOffset_ = -1, trimEndOffset_ = -1;
  bool elementTapsEnabled_ = true;
  std::weak_ptr<KeyframeBackendScrollViewDelegate> backendDelegate_;
  std::weak_ptr<ScrubberScrollViewDelegate> scrubDelegate_;
  uint64_t currentMode_ = 0;
  double internalPercent_ = 0;
  std::vector<platform::NotificationCenter::Token> observers_;
};
