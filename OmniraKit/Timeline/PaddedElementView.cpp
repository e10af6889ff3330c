/*
 * Keeps one internal view inset by the padding, both through constraints and through a frame set
 * by hand in layout. create runs setup, which makes the view and constraints that setPadding and
 * layout rely on.
 */
#include "OmniraKit/Timeline/PaddedElementView.h"

#include <algorithm>

using platform::LayoutConstraint;

std::shared_ptr<PaddedElementView> PaddedElementView::create(platform::Rect frame) {
  auto view = std::shared_ptr<PaddedElementView>(new PaddedElementView(frame));
  view->setup();
  return view;
}

void PaddedElementView::setup() {
  internalView_ = std::make_shared<platform::View>(platform::Rect{});
  internalView_->setWantsLayer(true);
  internalView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(internalView_);
  paddedLeft_ = internalView_->leftAnchor().constraintEqualToAnchor(leftAnchor(), padding_);
  paddedRight_ = internalView_->rightAnchor().constraintEqualToAnchor(rightAnchor(), -padding_);
  std::vector<platform::LayoutConstraintPtr> all = {
      internalView_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
      internalView_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      internalView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      internalView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()), paddedLeft_, paddedRight_};
  LayoutConstraint::activateConstraints(all);
  addConstraints(all);
  setAccessibilityIdentifier("keyframeScrubberSelectionLimit");
}

// The right constant is negative because an inset moves that edge leftward.
void PaddedElementView::setPadding(double padding) {
  padding_ = padding;
  paddedLeft_->setConstant(padding);
  paddedRight_->setConstant(-padding);
}

// The width is held at 0 when the padding outgrows the view: a width of 10 with a padding of 8
// would otherwise give -6.
void PaddedElementView::layout() {
  const platform::Rect b = bounds();
  internalView_->setFrame(platform::Rect{padding_, 0, {std::max(0.0, b.size.width - 2 * padding_), b.size.height}});
}
