#pragma once
// A repeating timer whose handler runs on a given queue (the main queue by default), with
// deadlines on platform::Clock::current(). Any thread may start, stop or reprogram it; the
// handler runs on the timer's queue. Destroying the timer stops it.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"

class ZVGCDTimer {
 public:
  ZVGCDTimer();
  explicit ZVGCDTimer(platform::DispatchQueuePtr queue);
  ~ZVGCDTimer();
  ZVGCDTimer(const ZVGCDTimer&) = delete;
  ZVGCDTimer& operator=(const ZVGCDTimer&) = delete;

  // Periods are nanoseconds (seconds × 1e9). The first run comes one period from now, then one
  // every period. A new start replaces the running timer.
  void start(double period, std::function<void()> handler);
  void stop();
  // Reprograms the running timer with the period of the last start().
  void reset();
  // Reprograms the running timer: next run one new period from now, then every new period. The
  // period that reset() uses is not changed.
  void resetDelay(double period);
  bool isRunning() const;

 private:
  void reprogramLocked(double period);

  platform::DispatchQueuePtr queue_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::DispatchTimer> timer_;
  double delay_ = 0;
};
