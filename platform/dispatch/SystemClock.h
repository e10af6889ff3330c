#pragma once
// The real monotonic clock. Scheduled calls run on one private timer thread, in deadline order.

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dispatch/Clock.h"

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
  // Ordered by (deadline, token) so that equal deadlines fire in scheduling order.
  std::map<std::pair<TimePoint, Token>, std::function<void()>> pending_;
  std::map<Token, TimePoint> deadlines_;
  Token nextToken_ = 1;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
