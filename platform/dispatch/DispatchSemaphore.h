#pragma once
// A counting semaphore whose timed wait runs on a Clock, so a test's manual clock decides when a
// wait times out. Thread-safe.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dispatch/Clock.h"

namespace platform {

class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value, std::shared_ptr<Clock> clock = nullptr);

  void signal();
  void wait();
  // Returns false when `timeout` passed on the clock before a signal arrived.
  bool wait(Clock::Duration timeout);

 private:
  std::shared_ptr<Clock> clock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace platform
