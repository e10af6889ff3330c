/*
 * Builds a round view whose image is a centred square, and decides which clicks it takes. The
 * constraints and layout() both carry the factor 0.85, so they have to change together. hitTest
 * tests points against circlePath_, which layout() rebuilds from the bounds, and a press noted by
 * mouseDown becomes an action in mouseUp.
 */
#include "OmniraKit/Timeline/CircleButton.h"

using platform::LayoutConstraint;
using platform::Rect;

std::shared_ptr<CircleButton> CircleButton::create(Rect frame) {
  auto button = std::shared_ptr<CircleButton>(new CircleButton(frame));
  button->setupCircleButton();
  return button;
}

void CircleButton::setupCircleButton() {
  enabled_ = true;
  setWantsLayer(true);
  layer()->setMasksToBounds(true);
  imageView_ = std::make_shared<platform::ScaledImageView>(Rect{});
  addSubview(imageView_);
  centreSquare(imageView_, 0.85);
  circlePath_ = platform::BezierPath::ovalInRect(bounds());
}

std::shared_ptr<LayoutConstraint> CircleButton::centreSquare(const platform::ViewPtr& view, double multiplier) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto width = view->widthAnchor().constraintEqualToAnchor(widthAnchor(), multiplier, 0);
  std::vector<platform::LayoutConstraintPtr> all = {view->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
                                                    view->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
                                                    view->heightAnchor().constraintEqualToAnchor(view->widthAnchor()),
                                                    width};
  LayoutConstraint::activateConstraints(all);
  addConstraints(all);
  return width;
}

// The side comes from the width alone: a 40 × 40 area at 0.85 gives a side of 34, inset by 3.
void CircleButton::placeCentred(platform::View& view, const Rect& in, double multiplier) {
  const double side = in.size.width * multiplier;
  view.setFrame(Rect{in.x + (in.size.width - side) / 2, in.y + (in.size.height - side) / 2, {side, side}});
}

void CircleButton::layout() {
  placeCentred(*imageView_, bounds(), 0.85);
  layer()->setCornerRadius(bounds().size.width / 2);
  circlePath_ = platform::BezierPath::ovalInRect(bounds());
}

platform::View* CircleButton::hitTest(platform::Point point) {
  if (superview() && superview()->isHidden()) return nullptr;
  // The point arrives in the superview's coordinates, the path is in the button's own. In a 40 ×
  // 40 button, (2, 2) is about 25 from the centre, beyond the radius of 20, so it is refused.
  if (!circlePath_.containsPoint(convertPointFromSuperview(point))) return nullptr;
  if (!enabled_) return this;  // swallowed
  return View::hitTest(point);
}

void CircleButton::mouseDown(const platform::MouseEvent&) {
  if (enabled_) mouseDown_ = true;
}

void CircleButton::mouseUp(const platform::MouseEvent& event) {
  if (enabled_ && mouseDown_ && action_ && bounds().contains(convertPointFromWindow(event.locationInWindow))) action_(*this);
  // Cleared after the action, which therefore still sees isMouseDown() as true.
  mouseDown_ = false;
}
