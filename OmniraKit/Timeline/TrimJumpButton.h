#pragma once
// A round button whose picture can be turned by half a turn. Offered to clients. Main thread only.

#include <memory>
#include <numbers>

#include "OmniraKit/Timeline/CircleButton.h"

class TrimJumpButton : public CircleButton {
 public:
  static std::shared_ptr<TrimJumpButton> create(platform::Rect frame = {}) {
    auto button = std::shared_ptr<TrimJumpButton>(new TrimJumpButton(frame));
    button->setupCircleButton();
    return button;
  }
  void invertImage() { layer()->setRotation(std::numbers::pi); }

 private:
  explicit TrimJumpButton(platform::Rect frame) : CircleButton(frame) {}
};
