#pragma once
// The one source of time for every delay, timer and time-out of the project.
// Programs run on the system clock; tests install a ManualClock and advance it, so nothing
// sleeps on a real time-out. Thread-safe: any thread may read the time or schedule.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  using Token = uint64_t;

  virtual ~Clock() = default;

  virtual TimePoint now() const = 0;

  // Runs `fn` once, at or after `deadline`, on the clock's own thread (system clock) or on the
  // thread that advances the clock (manual clock). `fn` must be short: it normally hands work to a
  // queue. Returns a token for cancel(); tokens are never 0.
  virtual Token schedule(TimePoint deadline, std::function<void()> fn) = 0;

  // Cancels a scheduled call that has not started yet. Returns whether it was still pending.
  virtual bool cancel(Token token) = 0;

  Token scheduleAfter(Duration delay, std::function<void()> fn);

  // The process-wide clock in force (the system clock until a test installs another).
  static std::shared_ptr<Clock> current();
  static void setCurrent(std::shared_ptr<Clock> clock);
  static std::shared_ptr<Clock> system();
};

// `from` moved by `delay`, held at the ends of the clock's range instead of overflowing, so that a
// delay of Duration::max() means "never".
inline Clock::TimePoint addSaturating(Clock::TimePoint from, Clock::Duration delay) {
  const auto since = from.time_since_epoch();
  if (delay > Clock::Duration::zero() && since > Clock::Duration::max() - delay) return Clock::TimePoint::max();
  if (delay < Clock::Duration::zero() && since < Clock::Duration::min() - delay) return Clock::TimePoint::min();
  return from + delay;
}

inline Clock::Token Clock::scheduleAfter(Duration delay, std::function<void()> fn) {
  return schedule(addSaturating(now(), delay), std::move(fn));
}

// Converts seconds given as a double (the SDK's NSTimeInterval) to a clock duration; the fraction
// of a nanosecond is cut off, values beyond the range are held at its ends, and NaN gives zero.
inline Clock::Duration secondsToDuration(double seconds) {
  constexpr double kLimit = 9.2e18;  // just inside int64_t nanoseconds
  const double nanoseconds = seconds * 1e9;
  if (std::isnan(nanoseconds)) return Clock::Duration::zero();
  if (nanoseconds >= kLimit) return Clock::Duration::max();
  if (nanoseconds <= -kLimit) return Clock::Duration::min();
  return Clock::Duration(static_cast<int64_t>(nanoseconds));
}

}  // namespace platform
