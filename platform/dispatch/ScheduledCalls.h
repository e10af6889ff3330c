#pragma once
// The pending calls of a clock, ordered by (deadline, token) so that equal deadlines keep their
// scheduling order. Used by the clocks inside platform/dispatch; not thread-safe: the owning clock
// guards it with its own mutex and runs and releases taken calls after unlocking.

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

#include "platform/dispatch/Clock.h"

namespace platform {

class ScheduledCalls {
 public:
  using Call = std::function<void()>;

  Clock::Token add(Clock::TimePoint deadline, Call call);
  // Moves the call out into `removed` (for the caller to release unlocked); false if the token is
  // not pending.
  bool remove(Clock::Token token, Call& removed);
  // Takes the earliest call when its deadline is at or before `limit`.
  bool takeDue(Clock::TimePoint limit, Clock::TimePoint& deadline, Call& taken);

  bool empty() const { return calls_.empty(); }
  size_t size() const { return calls_.size(); }
  // The earliest deadline; only when not empty.
  Clock::TimePoint earliest() const { return calls_.begin()->first.first; }

 private:
  std::map<std::pair<Clock::TimePoint, Clock::Token>, Call> calls_;
  std::map<Clock::Token, Clock::TimePoint> deadlines_;
  Clock::Token nextToken_ = 1;
};

}  // namespace platform
