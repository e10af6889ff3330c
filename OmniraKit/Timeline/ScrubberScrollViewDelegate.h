#pragma once
// Receives the keyframe timeline's scrub reports (the keyframe scrubber). Main thread only.

class ScrubberScrollViewDelegate {
 public:
  virtual ~ScrubberScrollViewDelegate() = default;
  virtual void startingDrag() = 0;
  virtual void endingDrag() = 0;
  virtual void userScrubbedToPercent(double percent) = 0;
  virtual void updateCurrentPercentLabel() = 0;
  virtual void enableEditMode(bool enabled) = 0;
  virtual void trimReset() = 0;
  virtual void trimFinished() = 0;
  virtual void momentInsert(bool inserting) = 0;
};
