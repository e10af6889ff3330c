/*
 * Keeps a running time as an anchor pair, a media time and the clock reading at which it held,
 * plus a rate; the current time is worked out from these on demand. Setting the time or rate moves
 * the anchor and then reschedules the attached timers, whose real deadlines depend on both. Timers
 * are held weakly, and expired ones are dropped along the way. mutex_ guards all this, and the
 * methods ending in Locked expect it to be held.
 */
#include "platform/media/Timebase.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

constexpr int32_t kNanosecondScale = 1000000000;

// A timer told to fire never: it stays attached but has no deadline in reach.
void silence(DispatchTimer& timer) { timer.schedule(Clock::Duration::max(), Clock::Duration::zero()); }

}  // namespace

std::shared_ptr<Timebase> Timebase::create(std::shared_ptr<Clock> clock) {
  if (!clock) clock = Clock::current();
  return std::shared_ptr<Timebase>(new Timebase(std::move(clock)));
}

// Reads the member clock_, as the parameter has already been moved from.
Timebase::Timebase(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), anchorClock_(clock_->now()) {}

Timebase::~Timebase() {
  // A timer can outlive the timebase, so its pending deadline is put out of reach.
  for (const auto& attached : timers_)
    if (auto timer = attached.timer.lock()) silence(*timer);
}

Time Timebase::timeLocked(Clock::TimePoint now) const {
  if (rate_ == 0) return anchorTime_;
  const int64_t elapsed = (now - anchorClock_).count();
  // Rate 1 stays in integers and avoids the rounding of the double path below.
  if (rate_ == 1.0) return anchorTime_ + Time::make(elapsed, kNanosecondScale);
  return anchorTime_ + Time::makeWithSeconds(static_cast<double>(elapsed) * rate_ / 1e9, kNanosecondScale);
}

Time Timebase::time() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeLocked(clock_->now());
}

double Timebase::rate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rate_;
}

void Timebase::setTime(const Time& time) {
  if (!time.isNumeric()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  anchorTime_ = time;
  anchorClock_ = clock_->now();
  programAllLocked();
}

void Timebase::setRate(double rate) {
  if (std::isnan(rate)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_->now();
  // The time so far must be fixed at the old rate before rate_ changes. With anchor 10 s and 4 s
  // elapsed at rate 1, a change to 2 anchors at 14 s; changing the rate first would jump to 18 s.
  anchorTime_ = timeLocked(now);
  anchorClock_ = now;
  rate_ = rate;
  programAllLocked();
}

void Timebase::addTimerDispatchSource(const std::shared_ptr<DispatchTimer>& timer) {
  if (!timer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(timers_, [](const Attached& a) { return a.timer.expired(); });
  for (const auto& attached : timers_)
    if (attached.timer.lock() == timer) return;
  // The invalid fire time keeps the timer from being scheduled until
  // setTimerDispatchSourceNextFireTime gives it a numeric one.
  timers_.push_back(Attached{timer, Time::invalid()});
}

void Timebase::removeTimerDispatchSource(const std::shared_ptr<DispatchTimer>& timer) {
  if (!timer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto before = timers_.size();
  std::erase_if(timers_, [&](const Attached& a) { return a.timer.expired() || a.timer.lock() == timer; });
  // The caller still holds the timer, so a deadline set earlier would otherwise fire after
  // removal.
  if (timers_.size() != before) silence(*timer);
}

void Timebase::setTimerDispatchSourceNextFireTime(const std::shared_ptr<DispatchTimer>& timer, const Time& fireTime) {
  if (!timer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& attached : timers_) {
    // A timer that was never added matches nothing, and the call has no effect.
    if (attached.timer.lock() != timer) continue;
    attached.fireTime = fireTime;
    programLocked(attached, clock_->now());
    return;
  }
}

size_t Timebase::timerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(), [](const Attached& a) { return !a.timer.expired(); }));
}

void Timebase::programLocked(const Attached& attached, Clock::TimePoint now) const {
  auto timer = attached.timer.lock();
  if (!timer) return;
  const Time current = timeLocked(now);
  // At a negative rate time runs down, so a smaller fire time is the one ahead. A fire time equal
  // to the current time is not ahead, and the timer is silenced.
  const bool ahead = rate_ > 0 ? attached.fireTime > current : attached.fireTime < current;
  if (rate_ == 0 || !attached.fireTime.isNumeric() || !ahead) {
    silence(*timer);
    return;
  }
  // Real time until the running time reaches the fire time, rounded up so that the time read
  // when the timer fires is never short of it.
  const Time distance = rate_ > 0 ? attached.fireTime - current : current - attached.fireTime;
  // A distance of 1/600 s at rate 2 gives 1000000000 / 600, rounded up to 1666667 ns, then halved
  // and rounded up to 833334 ns. The product can exceed 64 bits, hence the wide type.
  const __int128 nanoseconds = static_cast<__int128>(distance.value()) * kNanosecondScale;
  __int128 ticks = (nanoseconds + distance.timescale() - 1) / distance.timescale();
  if (rate_ != 1.0) ticks = static_cast<__int128>(std::ceil(static_cast<double>(ticks) / std::abs(rate_)));
  const int64_t limit = Clock::Duration::max().count();
  const Clock::Duration delay(ticks > limit ? limit : static_cast<int64_t>(ticks));
  timer->schedule(delay, Clock::Duration::zero());
}

void Timebase::programAllLocked() {
  // One reading serves all timers, so their delays are measured from the same instant.
  const auto now = clock_->now();
  std::erase_if(timers_, [](const Attached& a) { return a.timer.expired(); });
  for (const auto& attached : timers_) programLocked(attached, now);
}

}  // namespace platform::media
