#pragma once
// The real monotonic clock. Scheduled calls run on one private timer thread, in deadline order.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ScheduledCalls.h"

namespace platform {

class SystemClock final : public Clock {
 public:
  SystemClock();
  ~SystemClock() override;

  TimePoint now() const override;
  Token schedule(TimePoint deadline, std::function<void()> fn) override;
  bool cancel(Token token) override;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  ScheduledCalls pending_;  // equal deadlines fire in scheduling order
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
