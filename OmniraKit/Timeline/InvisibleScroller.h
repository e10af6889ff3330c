#pragma once
// The timeline's horizontal scroller: an overlay scroller that takes no room and is never seen.
// Main thread only.

#include <limits>
#include <memory>

#include "platform/ui/Scroller.h"

class InvisibleScroller : public platform::Scroller {
 public:
  static std::shared_ptr<InvisibleScroller> create(platform::Rect frame = {});

  static bool isCompatibleWithOverlayScrollers() { return true; }
  // The smallest positive normal double: no room, yet not zero.
  static double scrollerWidth() { return std::numeric_limits<double>::min(); }

 protected:
  explicit InvisibleScroller(platform::Rect frame) : Scroller(frame) {}

 private:
  void setupUI();
};
