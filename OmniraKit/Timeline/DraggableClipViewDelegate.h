#pragma once
// Told when the user starts and ends dragging the timeline's strip. Main thread only.

class DraggableClipViewDelegate {
 public:
  virtual ~DraggableClipViewDelegate() = default;
  virtual void dragViewClicked() = 0;
  virtual void dragViewReleased() = 0;
};
