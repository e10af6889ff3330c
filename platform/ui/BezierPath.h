#pragma once
// A closed outline a view tests clicks against. Only the oval inscribed in a rectangle is
// needed so far. A value type.

#include "platform/ui/Geometry.h"

namespace platform {

class BezierPath {
 public:
  BezierPath() = default;
  static BezierPath ovalInRect(Rect rect) { return BezierPath(rect); }

  const Rect& bounds() const { return rect_; }
  // Inside the ellipse or on its edge; an empty oval holds nothing.
  bool containsPoint(Point p) const {
    const double a = rect_.size.width / 2, b = rect_.size.height / 2;
    if (a <= 0 || b <= 0) return false;
    const double dx = (p.x - (rect_.x + a)) / a, dy = (p.y - (rect_.y + b)) / b;
    return dx * dx + dy * dy <= 1.0;
  }

 private:
  explicit BezierPath(Rect rect) : rect_(rect) {}
  Rect rect_;
};

}  // namespace platform
