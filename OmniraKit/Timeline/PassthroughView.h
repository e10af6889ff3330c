#pragma once
// A view that never takes a click itself: a point over it reaches its visible subviews, front to
// back, or else falls through to the views behind. Main thread only.

#include <memory>

#include "platform/ui/View.h"

class PassthroughView : public platform::View {
 public:
  explicit PassthroughView(platform::Rect frame = {}) : View(frame) {}
  static std::shared_ptr<PassthroughView> create(platform::Rect frame = {}) {
    return std::make_shared<PassthroughView>(frame);
  }
  platform::View* hitTest(platform::Point point) override;
};
