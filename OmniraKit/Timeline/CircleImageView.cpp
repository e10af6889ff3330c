/*
 * Shows an image centred in a circle and reports taps on it to a weakly held delegate.
 * imageWidthConstraint_ is the one source of the image's size: layout() reads its multiplier and
 * second attribute to compute the frame. Replacing the constraint is therefore enough to change
 * both the constraints and the manual layout.
 */
#include "OmniraKit/Timeline/CircleImageView.h"

using platform::LayoutConstraint;

std::shared_ptr<CircleImageView> CircleImageView::create(platform::Rect frame) {
  auto view = std::shared_ptr<CircleImageView>(new CircleImageView(frame));
  view->setup();
  return view;
}

void CircleImageView::setup() {
  setWantsLayer(true);
  layer()->setMasksToBounds(true);
  imageView_ = std::make_shared<platform::ScaledImageView>(platform::Rect{});
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(imageView_);
  imageWidthConstraint_ = imageView_->widthAnchor().constraintEqualToAnchor(widthAnchor(), 0.85, 0);
  std::vector<platform::LayoutConstraintPtr> all = {
      imageView_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
      imageView_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      imageView_->heightAnchor().constraintEqualToAnchor(imageView_->widthAnchor()), imageWidthConstraint_};
  LayoutConstraint::activateConstraints(all);
  addConstraints(all);
  // There is no image yet; setImage reveals the view.
  imageView_->setHidden(true);
  circlePath_ = platform::BezierPath::ovalInRect(bounds());
}

void CircleImageView::setImage(platform::Image image) {
  imageView_->setImage(std::move(image));
  imageView_->setHidden(false);
}

void CircleImageView::updateImageWithConstraintMultiplier(double multiplier) {
  // The old width is switched off first, so that two widths never apply together. The new one
  // refers to the height, not the width as in setup().
  imageWidthConstraint_->setActive(false);
  imageWidthConstraint_ = imageView_->widthAnchor().constraintEqualToAnchor(heightAnchor(), multiplier, 0);
  imageWidthConstraint_->setActive(true);
  addConstraint(imageWidthConstraint_);
}

void CircleImageView::layout() {
  const platform::Rect b = bounds();
  // In a view 40 wide and 60 high, the initial constraint gives 40 × 0.85 = 34; after an update
  // with 0.5 the side is 60 × 0.5 = 30, placed at x + 5, y + 15.
  const double base = imageWidthConstraint_->secondAttribute() == platform::LayoutAttribute::Height ? b.size.height
                                                                                                 : b.size.width;
  const double side = base * imageWidthConstraint_->multiplier();
  imageView_->setFrame(platform::Rect{b.x + (b.size.width - side) / 2, b.y + (b.size.height - side) / 2, {side, side}});
  layer()->setCornerRadius(b.size.width / 2);
  circlePath_ = platform::BezierPath::ovalInRect(b);
}

platform::View* CircleImageView::hitTest(platform::Point point) {
  if (!circlePath_.containsPoint(convertPointFromSuperview(point))) return nullptr;
  if (!isEnabled_) return this;  // swallowed: nothing below gets it
  return View::hitTest(point);
}

// Recorded even while disabled; mouseUp checks isEnabled_ at the release, and a delegate that has
// gone is skipped.
void CircleImageView::mouseDown(const platform::MouseEvent&) { mouseDown_ = true; }

void CircleImageView::mouseUp(const platform::MouseEvent& event) {
  if (isEnabled_ && mouseDown_ && bounds().contains(convertPointFromWindow(event.locationInWindow)))
    if (auto delegate = tapDelegate()) delegate->isTapped(*this);
  mouseDown_ = false;
}
