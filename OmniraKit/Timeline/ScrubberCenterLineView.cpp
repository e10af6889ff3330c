/*
 * Draws a white layer whose look is set once by create, so constructing the view directly would
 * leave it unstyled; the radius alone follows each layout.
 */
#include "OmniraKit/Timeline/ScrubberCenterLineView.h"

#include <algorithm>

std::shared_ptr<ScrubberCenterLineView> ScrubberCenterLineView::create(platform::Rect frame) {
  auto view = std::make_shared<ScrubberCenterLineView>(frame);
  view->commonInit();
  return view;
}

void ScrubberCenterLineView::commonInit() {
  setWantsLayer(true);
  layer()->setBackgroundColor(platform::Color::white());
  layer()->setMasksToBounds(true);
  layer()->setMaskedCorners(platform::kLayerMinXMinYCorner | platform::kLayerMaxXMinYCorner);
}

void ScrubberCenterLineView::layout() {
  PassthroughView::layout();
  layer()->setCornerRadius(std::min(bounds().size.width, bounds().size.height) * 0.5);
}
