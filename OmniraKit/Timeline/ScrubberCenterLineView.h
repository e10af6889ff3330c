#pragma once
// The white line that marks the current time on the timeline, rounded only at its lower end.
// Main thread only.

#include <memory>

#include "OmniraKit/Timeline/PassthroughView.h"

class ScrubberCenterLineView : public PassthroughView {
 public:
  static std::shared_ptr<ScrubberCenterLineView> create(platform::Rect frame = {});
  explicit ScrubberCenterLineView(platform::Rect frame) : PassthroughView(frame) {}
  // The corner radius is half the smaller side.
  void layout() override;

 private:
  void commonInit();
};
