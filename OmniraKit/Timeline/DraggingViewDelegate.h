#pragma once
// Receives the movement of a drag on the timeline's strip view. Main thread only.

#include "platform/ui/Geometry.h"

class DraggingViewDelegate {
 public:
  virtual ~DraggingViewDelegate() = default;
  virtual void draggingChange(platform::Point delta) = 0;
};
