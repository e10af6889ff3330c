#pragma once
// A clock that moves only when a test advances it. advance() fires every call that falls due,
// in deadline order (scheduling order for equal deadlines), on the advancing thread, with now()
// set to each call's deadline while it runs. Calls scheduled while advancing fire in the same
// advance when they fall due within it. Any thread may read or schedule; one thread at a time
// advances.

#include <mutex>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ScheduledCalls.h"

namespace platform {

class ManualClock final : public Clock {
 public:
  ManualClock();

  TimePoint now() const override;
  Token schedule(TimePoint deadline, std::function<void()> fn) override;
  bool cancel(Token token) override;

  void advance(Duration delta);
  void advanceTo(TimePoint target);
  size_t pendingCount() const;
  // The earliest pending deadline, or now() when nothing is pending.
  TimePoint nextDeadline() const;

  // Installs a fresh manual clock as the process-wide clock and returns it.
  static std::shared_ptr<ManualClock> install();

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
  ScheduledCalls pending_;
};

}  // namespace platform
