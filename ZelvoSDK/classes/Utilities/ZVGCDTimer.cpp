/*
 * Wraps a platform::DispatchTimer that repeats at a fixed interval. start() programs a new timer
 * before it takes the lock, then cancels the old one and puts the new one in its place. Stopping
 * and reprogramming act on the current timer under the same mutex and do nothing when there is
 * none.
 */
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Nanoseconds given as a double; negative and NaN count as 0, the top saturates.
platform::Clock::Duration periodDuration(double nanoseconds) {
  // The negated test also catches NaN, for which the comparison is false.
  if (!(nanoseconds > 0)) return platform::Clock::Duration(0);
  // As a double this literal is 2^63, one past the int64_t maximum; casting it or anything larger
  // would be undefined.
  if (nanoseconds >= 9223372036854775807.0) return platform::Clock::Duration(std::numeric_limits<int64_t>::max());
  return platform::Clock::Duration(static_cast<int64_t>(nanoseconds));
}

}  // namespace

ZVGCDTimer::ZVGCDTimer() : ZVGCDTimer(platform::DispatchQueue::main()) {}

ZVGCDTimer::ZVGCDTimer(platform::DispatchQueuePtr queue) : queue_(std::move(queue)) {}

ZVGCDTimer::~ZVGCDTimer() { stop(); }

void ZVGCDTimer::start(double period, std::function<void()> handler) {
  auto timer = platform::DispatchTimer::create(queue_);
  const auto interval = periodDuration(period);
  timer->schedule(interval, interval);
  timer->setHandler(std::move(handler));
  std::lock_guard lock(mutex_);
  // Kept as given; reset() converts it again through periodDuration().
  delay_ = period;
  if (timer_) timer_->cancel();
  timer_ = std::move(timer);
  timer_->resume();
}

void ZVGCDTimer::stop() {
  std::lock_guard lock(mutex_);
  if (!timer_) return;
  timer_->cancel();
  timer_.reset();
}

void ZVGCDTimer::reset() {
  std::lock_guard lock(mutex_);
  reprogramLocked(delay_);
}

void ZVGCDTimer::resetDelay(double period) {
  std::lock_guard lock(mutex_);
  reprogramLocked(period);
}

// Callers hold mutex_.
void ZVGCDTimer::reprogramLocked(double period) {
  if (!timer_) return;
  const auto interval = periodDuration(period);
  timer_->schedule(interval, interval);
}

bool ZVGCDTimer::isRunning() const {
  std::lock_guard lock(mutex_);
  return timer_ != nullptr;
}
