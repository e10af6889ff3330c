#pragma once
// A mark on the timeline's strip (keyframe marker, Tagora mark, moment, trim handle): its views,
// the constraints that place it in each scrubber mode, its model object, and a relay that hands
// its view's drags to the scroll view with the node attached. It owns its views; the views hold
// it weakly. Main thread only.

#include <memory>
#include <vector>

#include "OmniraKit/Timeline/CircleImageView.h"
#include "OmniraKit/Timeline/ElementDraggingDelegate.h"
#include "OmniraKit/Timeline/ElementView.h"
#include "OmniraKit/Timeline/ElementViewDraggingDelegate.h"
#include "platform/ui/LayoutConstraint.h"

class CocoaKeyframe;

class ElementNode : public ElementViewDraggingDelegate, public std::enable_shared_from_this<ElementNode> {
 public:
  using Constraints = std::vector<platform::LayoutConstraintPtr>;

  static std::shared_ptr<ElementNode> create() { return std::shared_ptr<ElementNode>(new ElementNode()); }
  ~ElementNode() override = default;

  void setElementView(std::shared_ptr<ElementView> view);
  void setCircleView(std::shared_ptr<CircleImageView> view);
  // An element view starts relaying to this node and is enabled; the delegate is kept weakly.
  void setDraggingDelegate(std::weak_ptr<ElementDraggingDelegate> delegate);
  void setEnabled(bool enabled);
  // Takes the views out of the tree and drops them; constraints are the caller's to remove.
  virtual void removeViewFromSuperview();
  void updateCursorRects();
  void removeCursorRects();

  double userDraggedView(ElementView& view, double delta, const platform::MouseEvent& event) override;
  void userGrabbedView(ElementView& view) override;
  void userReleasedView(ElementView& view) override;

  bool easingTransitionDirty() const { return easingTransitionDirty_; }
  void setEasingTransitionDirty(bool dirty) { easingTransitionDirty_ = dirty; }
  const platform::LayoutConstraintPtr& positionConstraint() const { return positionConstraint_; }
  void setPositionConstraint(platform::LayoutConstraintPtr c) { positionConstraint_ = std::move(c); }
  Constraints& keyframeModeConstraints() { return keyframeModeConstraints_; }
  Constraints& momentModeConstraints() { return momentModeConstraints_; }
  Constraints& trimModeConstraints() { return trimModeConstraints_; }
  Constraints& playbackModeConstraints() { return playbackModeConstraints_; }
  const platform::ViewPtr& view() const { return view_; }
  const std::shared_ptr<ElementView>& elementView() const { return elementView_; }
  const std::shared_ptr<CircleImageView>& circleView() const { return circleView_; }
  std::shared_ptr<ElementDraggingDelegate> elementDraggingDelegate() const { return delegate_.lock(); }
  const std::shared_ptr<CocoaKeyframe>& keyframe() const { return keyframe_; }
  void setKeyframe(std::shared_ptr<CocoaKeyframe> keyframe) { keyframe_ = std::move(keyframe); }

  // The transition views to the next keyframe and their constraints.
  platform::ViewPtr transitionView, easingEditTransitionView;
  platform::LayoutConstraintPtr transitionLeftLinkConstraint, transitionRightLinkConstraint,
      transitionCenterYConstraint, transitionHeightConstraintKeyframeMode, transitionHeightConstraintMomentMode;
  platform::LayoutConstraintPtr easingEditTransitionLeftLinkConstraint, easingEditTransitionRightLinkConstraint,
      easingEditTransitionCenterYConstraint, easingEditTransitionHeightConstraintShowing,
      easingEditTransitionHeightConstraintHidden;

 protected:
  ElementNode() = default;

 private:
  bool easingTransitionDirty_ = true;
  platform::LayoutConstraintPtr positionConstraint_;
  Constraints keyframeModeConstraints_, momentModeConstraints_, trimModeConstraints_, playbackModeConstraints_;
  platform::ViewPtr view_;
  std::weak_ptr<ElementDraggingDelegate> delegate_;
  std::shared_ptr<CocoaKeyframe> keyframe_;
  std::shared_ptr<ElementView> elementView_;
  std::shared_ptr<CircleImageView> circleView_;
};

using ElementNodePtr = std::shared_ptr<ElementNode>;
