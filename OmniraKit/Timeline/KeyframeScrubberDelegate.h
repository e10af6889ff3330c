#pragma once
// What the keyframe scrubber tells the application: time texts, strip drags and scrubbing, and
// the trim points and handles. The optional calls do nothing unless overridden; the scrubber
// asks whichever delegate is set at the time. Main thread only.

#include <string>

#include "platform/media/Time.h"

class KeyframeScrubberDelegate {
 public:
  virtual ~KeyframeScrubberDelegate() = default;
  virtual void scrubberUpdateCurrentTimeString(const std::string&, const std::string&) {}
  virtual void startingDrag() = 0;
  virtual void endingDrag() = 0;
  virtual void userScrubbedToPercent(double percent) = 0;
  virtual void trimStartedAtTime(platform::media::Time) {}
  // An invalid time: the point was cleared.
  virtual void trimTimeUpdated(platform::media::Time time, bool forStartPosition, bool resultOfDrag) = 0;
  virtual void trimHandleGrabbedforTrimPosition(bool startHandle) = 0;
  virtual void trimHandleReleasedforTrimPosition(bool startHandle) = 0;
};
