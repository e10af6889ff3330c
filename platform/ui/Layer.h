#pragma once
// A view's backing layer: its frame. Layers that show content derive from it (the capture
// preview layer). Main thread only.

#include "platform/ui/Geometry.h"

namespace platform {

class Layer {
 public:
  virtual ~Layer() = default;
  const Rect& frame() const { return frame_; }
  void setFrame(Rect frame) { frame_ = frame; }
  void setNeedsDisplay() { needsDisplay_ = true; }
  void displayIfNeeded() { needsDisplay_ = false; }

 private:
  Rect frame_;
  bool needsDisplay_ = false;
};

}  // namespace platform
