#pragma once
// A mouse press, drag, release or scroll-wheel turn, located in window coordinates. A value type.

#include "platform/ui/Geometry.h"

namespace platform {

struct MouseEvent {
  Point locationInWindow;
  double scrollingDeltaX = 0;
  double scrollingDeltaY = 0;
};

}  // namespace platform
