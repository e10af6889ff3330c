#pragma once
// A mouse press, drag, release or scroll-wheel turn, located in window coordinates. Scroll deltas
// are precise (points, from a touch pad) or coarse (lines of a wheel). A value type.

#include "platform/ui/Geometry.h"

namespace platform {

struct MouseEvent {
  Point locationInWindow;
  double scrollingDeltaX = 0;
  double scrollingDeltaY = 0;
  bool hasPreciseScrollingDeltas = false;
};

}  // namespace platform
