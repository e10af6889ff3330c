#include "platform/dispatch/SystemClock.h"

namespace platform {

namespace {
// Set by a SystemClock destroyed from one of its own calls, so that its thread's loop returns
// without touching the destroyed object.
thread_local const SystemClock* tlReleasedFromOwnCall = nullptr;
}  // namespace

SystemClock::SystemClock() : thread_([this] { run(); }) {}

SystemClock::~SystemClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id()) {
    tlReleasedFromOwnCall = this;
    thread_.detach();
  } else {
    thread_.join();
  }
}

Clock::TimePoint SystemClock::now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::Token SystemClock::schedule(TimePoint deadline, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool earliest = pending_.empty() || deadline < pending_.earliest();
  Token token = pending_.add(deadline, std::move(fn));
  if (earliest) wake_.notify_all();
  return token;
}

bool SystemClock::cancel(Token token) {
  ScheduledCalls::Call removed;
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.remove(token, removed);
  // `removed` outlives `lock`: the call's captures are released unlocked.
}

void SystemClock::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const TimePoint next = pending_.earliest();
    ScheduledCalls::Call call;
    TimePoint deadline;
    if (next > now() || !pending_.takeDue(next, deadline, call)) {
      wake_.wait_until(lock, next);
      continue;
    }
    lock.unlock();
    call();
    call = nullptr;  // may release the last reference to this clock
    if (tlReleasedFromOwnCall == this) return;
    lock.lock();
  }
}

}  // namespace platform
