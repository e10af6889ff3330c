#pragma once
// A text label of the timeline that clicks pass through. Main thread only.

#include <memory>

#include "platform/ui/Label.h"

class PassthroughLabel : public platform::Label {
 public:
  explicit PassthroughLabel(platform::Rect frame = {}) : Label(frame) {}
  static std::shared_ptr<PassthroughLabel> create(platform::Rect frame = {}) {
    return std::make_shared<PassthroughLabel>(frame);
  }
  platform::View* hitTest(platform::Point) override { return nullptr; }
};
