#pragma once
// A round button of the timeline: clicks count only inside its circle (a disabled one swallows
// them), and its action runs on a click released inside it. It shows a centred image. Main
// thread only.

#include <functional>
#include <memory>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScaledImageView.h"

class CircleButton : public platform::View {
 public:
  using Action = std::function<void(CircleButton& sender)>;

  static std::shared_ptr<CircleButton> create(platform::Rect frame = {});

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // No action: clicks send nothing.
  void setAction(Action action) { action_ = std::move(action); }
  bool isMouseDown() const { return mouseDown_; }
  const platform::BezierPath& circlePath() const { return circlePath_; }
  const std::shared_ptr<platform::ScaledImageView>& imageView() const { return imageView_; }
  void setImage(platform::Image image) { imageView_->setImage(std::move(image)); }

  void layout() override;
  platform::View* hitTest(platform::Point point) override;
  void mouseDown(const platform::MouseEvent& event) override;
  void mouseUp(const platform::MouseEvent& event) override;

 protected:
  explicit CircleButton(platform::Rect frame) : View(frame) {}
  void setupCircleButton();
  // A square view centred on the button, width = `multiplier` × the button's width.
  std::shared_ptr<platform::LayoutConstraint> centreSquare(const platform::ViewPtr& view, double multiplier);
  static void placeCentred(platform::View& view, const platform::Rect& in, double multiplier);

 private:
  bool enabled_ = true;
  bool mouseDown_ = false;
  platform::BezierPath circlePath_;
  std::shared_ptr<platform::ScaledImageView> imageView_;
  Action action_;
};
