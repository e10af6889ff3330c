#include "platform/dispatch/ManualClock.h"

namespace platform {

// An arbitrary fixed start, away from the zero time point that code may use as "never".
ManualClock::ManualClock() : now_(std::chrono::hours(1)) {}

Clock::TimePoint ManualClock::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

Clock::Token ManualClock::schedule(TimePoint deadline, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.add(deadline, std::move(fn));
}

bool ManualClock::cancel(Token token) {
  ScheduledCalls::Call removed;
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.remove(token, removed);
  // `removed` outlives `lock`: the call's captures are released unlocked.
}

void ManualClock::advance(Duration delta) {
  TimePoint target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    target = addSaturating(now_, delta);
  }
  advanceTo(target);
}

void ManualClock::advanceTo(TimePoint target) {
  for (;;) {
    ScheduledCalls::Call call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      TimePoint deadline;
      if (!pending_.takeDue(target, deadline, call)) {
        if (target > now_) now_ = target;
        return;
      }
      if (deadline > now_) now_ = deadline;  // time never runs backwards
    }
    call();
  }
}

size_t ManualClock::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

Clock::TimePoint ManualClock::nextDeadline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.empty() ? now_ : pending_.earliest();
}

std::shared_ptr<ManualClock> ManualClock::install() {
  auto clock = std::make_shared<ManualClock>();
  Clock::setCurrent(clock);
  return clock;
}

}  // namespace platform
