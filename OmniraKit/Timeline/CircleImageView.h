#pragma once
// A round, tappable element view (keyframe marker, Tagora mark): clicks count only inside its
// circle; a disabled one swallows them without reporting a tap. It shows a centred image at a
// share of its size. Main thread only.

#include <memory>

#include "OmniraKit/Timeline/CircleImageTapDelegate.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScaledImageView.h"

class ElementNode;

class CircleImageView : public platform::View {
 public:
  static std::shared_ptr<CircleImageView> create(platform::Rect frame = {});

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled) { isEnabled_ = enabled; }
  bool isMouseDown() const { return mouseDown_; }
  std::shared_ptr<CircleImageTapDelegate> tapDelegate() const { return tapDelegate_.lock(); }
  void setTapDelegate(std::weak_ptr<CircleImageTapDelegate> delegate) { tapDelegate_ = std::move(delegate); }
  std::shared_ptr<ElementNode> parentNode() const { return parentNode_.lock(); }
  void setParentNode(std::weak_ptr<ElementNode> node) { parentNode_ = std::move(node); }

  const std::shared_ptr<platform::ScaledImageView>& imageView() const { return imageView_; }
  const platform::LayoutConstraintPtr& imageWidthConstraint() const { return imageWidthConstraint_; }
  const platform::BezierPath& circlePath() const { return circlePath_; }
  void setImage(platform::Image image);
  void setImageHidden(bool hidden) { imageView_->setHidden(hidden); }
  // The image's width becomes `multiplier` × this view's height.
  void setImageWidthMultiplier(double multiplier) { updateImageWithConstraintMultiplier(multiplier); }
  void updateImageWithConstraintMultiplier(double multiplier);

  void layout() override;
  platform::View* hitTest(platform::Point point) override;
  void mouseDown(const platform::MouseEvent& event) override;
  void mouseUp(const platform::MouseEvent& event) override;

 protected:
  explicit CircleImageView(platform::Rect frame) : View(frame) {}

 private:
  void setup();

  bool isEnabled_ = true;
  bool mouseDown_ = false;
  std::weak_ptr<CircleImageTapDelegate> tapDelegate_;
  std::weak_ptr<ElementNode> parentNode_;
  platform::LayoutConstraintPtr imageWidthConstraint_;
  platform::BezierPath circlePath_;
  std::shared_ptr<platform::ScaledImageView> imageView_;
};
