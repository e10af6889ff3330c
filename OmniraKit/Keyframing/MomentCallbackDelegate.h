#pragma once
// Told when the presentation clock reaches a moment's start (start true) or its end (false). The
// keyframing player and the older keyframes manager adopt it; both kinds of moment report through
// their common base. Called on the main queue.
#include <memory>

class TimedMoment;

class MomentCallbackDelegate {
 public:
  virtual ~MomentCallbackDelegate() = default;
  virtual void timebaseEventOccuredWithMoment(const std::shared_ptr<TimedMoment>& moment, bool start) = 0;
};
