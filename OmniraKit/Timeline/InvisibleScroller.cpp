/*
 * Creates the scroller through a factory that applies the overlay style and zero alpha once
 * construction is done.
 */
#include "OmniraKit/Timeline/InvisibleScroller.h"

std::shared_ptr<InvisibleScroller> InvisibleScroller::create(platform::Rect frame) {
  auto scroller = std::shared_ptr<InvisibleScroller>(new InvisibleScroller(frame));
  scroller->setupUI();
  return scroller;
}

void InvisibleScroller::setupUI() {
  setScrollerStyle(platform::ScrollerStyle::Overlay);
  setAlphaValue(0);
}
