#pragma once
// A presentation clock in the manner of CMTimebase: a media time that runs at a rate over a
// platform::Clock (Clock::current() unless given, so tests run it on the manual clock), and timer
// sources attached to it that fire when its time reaches their fire time.
//
// Firing rule: a timer fires when the running time reaches its fire time, at whatever rate and in
// either direction (a negative rate runs the time backwards). A fire time is kept until it is set
// again or the timer is removed, so a timer fires again each time the running time comes back to
// it. Setting the time never fires a timer, even when the new time jumps over a fire time: a seek
// across a moment's start delivers nothing, and the seeker handles where it landed. A fire time
// the time has already passed in the direction of travel waits until the time is set back before
// it. A stopped clock (rate 0) fires nothing.
//
// An attached timer is a DispatchTimer programmed as a one-shot; it must keep time on the same
// Clock as the timebase (both take Clock::current() by default). Thread-safe.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/media/Time.h"

namespace platform::media {

class Timebase {
 public:
  // At time zero, stopped.
  static std::shared_ptr<Timebase> create(std::shared_ptr<Clock> clock = nullptr);
  ~Timebase();
  Timebase(const Timebase&) = delete;
  Timebase& operator=(const Timebase&) = delete;

  Time time() const;
  double rate() const;
  // An invalid or non-numeric time is ignored.
  void setTime(const Time& time);
  // NaN is ignored.
  void setRate(double rate);

  // Attaching a timer twice keeps one entry. A removed timer is silenced (it may still be
  // attached elsewhere afterwards); cancelling it is the owner's job.
  void addTimerDispatchSource(const std::shared_ptr<DispatchTimer>& timer);
  void removeTimerDispatchSource(const std::shared_ptr<DispatchTimer>& timer);
  // Sets the time at which an attached timer fires; an unattached timer is left alone.
  void setTimerDispatchSourceNextFireTime(const std::shared_ptr<DispatchTimer>& timer, const Time& fireTime);
  size_t timerCount() const;

 private:
  struct Attached {
    std::weak_ptr<DispatchTimer> timer;
    Time fireTime;  // invalid: none set
  };

  explicit Timebase(std::shared_ptr<Clock> clock);
  Time timeLocked(Clock::TimePoint now) const;
  // Reprograms one timer for the current time and rate.
  void programLocked(const Attached& attached, Clock::TimePoint now) const;
  void programAllLocked();

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  // time = anchorTime_ + (clock − anchorClock_) × rate_
  Time anchorTime_ = Time::zero();
  Clock::TimePoint anchorClock_{};
  double rate_ = 0;
  std::vector<Attached> timers_;
};

using TimebasePtr = std::shared_ptr<Timebase>;

}  // namespace platform::media
