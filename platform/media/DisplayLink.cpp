/*
 * Drives an output callback from a repeating timer on a private serial queue. start() makes the
 * timer, each firing runs tick(), and stop() takes the timer away, so the timer's presence is the
 * running state. The mutex guards the callback, rate and timer, but is never held while the
 * callback runs, which lets the callback call back into the link.
 */
#include "platform/media/DisplayLink.h"

#include <chrono>

namespace platform::media {

DisplayLink::DisplayLink(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : Clock::current()), queue_(DispatchQueue::createSerial("DisplayLink")) {}

std::shared_ptr<DisplayLink> DisplayLink::createWithActiveDisplays(std::shared_ptr<Clock> clock) {
  return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(clock)));
}

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::setOutputCallback(OutputCallback callback) {
  std::lock_guard lock(mutex_);
  callback_ = callback ? std::make_shared<const OutputCallback>(std::move(callback)) : nullptr;
}

void DisplayLink::setNominalRefreshRate(double hz) {
  std::lock_guard lock(mutex_);
  refreshRate_ = hz > 0 ? hz : kDefaultRefreshRate;
}

double DisplayLink::nominalRefreshRate() const {
  std::lock_guard lock(mutex_);
  return refreshRate_;
}

bool DisplayLink::start() {
  std::lock_guard lock(mutex_);
  if (timer_) return false;
  // At 60 Hz this is 1/60 s, about 16.67 ms.
  const auto period = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(1.0 / refreshRate_));
  timer_ = DispatchTimer::create(queue_, clock_);
  // The link owns the timer, so a strong pointer in its handler would form a cycle and keep both
  // alive.
  std::weak_ptr<DisplayLink> weak = weak_from_this();
  timer_->setHandler([weak] {
    if (const auto self = weak.lock()) self->tick();
  });
  timer_->schedule(period, period);
  timer_->resume();
  return true;
}

void DisplayLink::stop() {
  // Cancelling waits for a running tick(), which takes the mutex itself; doing so under the lock
  // could deadlock.
  std::shared_ptr<DispatchTimer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(timer_);
    timer_.reset();
  }
  // Waits for a callback that is running, unless this is that callback.
  if (timer) timer->cancel();
}

bool DisplayLink::isRunning() const {
  std::lock_guard lock(mutex_);
  return timer_ != nullptr;
}

void DisplayLink::tick() {
  std::shared_ptr<const OutputCallback> callback;
  double rate;
  {
    std::lock_guard lock(mutex_);
    // A firing that was already under way when stop() took the timer ends here.
    if (!timer_) return;
    callback = callback_;
    rate = refreshRate_;
  }
  if (!callback) return;
  const auto period = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(1.0 / rate));
  const auto now = clock_->now();
  (*callback)({now, period}, {now + period, period});
}

}  // namespace platform::media
