#include "platform/dispatch/DispatchSemaphore.h"

#include "platform/dispatch/WorkerPool.h"

namespace platform {

namespace {

// The wake a timed wait leaves on the clock. It may fire after the wait has ended (the clock's
// cancel can lose that race), so it reaches the semaphore only while the wait is still on.
struct TimedWake {
  std::mutex guard;
  std::mutex* mutex = nullptr;
  std::condition_variable* cv = nullptr;
  bool expired = false;  // written under both locks, read under the semaphore's

  void fire() {
    std::lock_guard<std::mutex> g(guard);
    if (!mutex) return;
    std::lock_guard<std::mutex> lock(*mutex);
    expired = true;
    cv->notify_all();
  }

  void detach() {
    std::lock_guard<std::mutex> g(guard);
    mutex = nullptr;
    cv = nullptr;
  }
};

}  // namespace

DispatchSemaphore::DispatchSemaphore(long value, std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), value_(value) {}

void DispatchSemaphore::signal() {
  // Notifying under the lock: a waiter may destroy the semaphore as soon as it returns.
  std::lock_guard<std::mutex> lock(mutex_);
  ++value_;
  cv_.notify_one();
}

void DispatchSemaphore::wait() {
  WorkerPool::BlockingScope blocking;
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return value_ > 0; });
  --value_;
}

bool DispatchSemaphore::wait(Clock::Duration timeout) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value_ > 0) {
      --value_;
      return true;
    }
    if (timeout <= Clock::Duration::zero()) return false;
  }
  auto clock = clock_ ? clock_ : Clock::current();
  auto wake = std::make_shared<TimedWake>();
  wake->mutex = &mutex_;
  wake->cv = &cv_;
  Clock::Token token = clock->scheduleAfter(timeout, [wake] { wake->fire(); });
  bool acquired;
  {
    WorkerPool::BlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return value_ > 0 || wake->expired; });
    acquired = value_ > 0;  // a signal that arrives with the time-out still counts
    if (acquired) --value_;
  }
  clock->cancel(token);
  wake->detach();
  return acquired;
}

}  // namespace platform
