/*
 * Ties a main-queue timer to a media timebase so that it fires at a media time. Setting a time
 * replaces the timer, and clearing detaches and drops it.
 */
#include "OmniraKit/Players/ZVPlayerEndTrigger.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/PlayerItem.h"

using Time = ZVPlayerEndTrigger::Time;

void ZVPlayerEndTrigger::update(const platform::media::TimebasePtr& timebase, Time time,
                                std::function<void(Time)> handler) {
  if (!timebase) return;
  // Must come before timer_ is overwritten, since that pointer is what the timebase needs to let
  // the old timer go.
  removeFrom(*timebase);
  time_ = time;
  timer_ = platform::DispatchTimer::create(platform::DispatchQueue::main());
  timer_->setHandler([handler = std::move(handler), time] {
    if (handler) handler(time);
  });
  timer_->resume();
  timebase->addTimerDispatchSource(timer_);
  timebase->setTimerDispatchSourceNextFireTime(timer_, time);
}

void ZVPlayerEndTrigger::clear(const platform::media::TimebasePtr& timebase) {
  if (!timebase) return;
  removeFrom(*timebase);
  timer_.reset();
}

// Leaves timer_ set, so a later update or clear can still detach it from its timebase.
void ZVPlayerEndTrigger::cancel() {
  if (timer_) timer_->cancel();
}

void ZVPlayerEndTrigger::removeFrom(platform::media::Timebase& timebase) {
  if (!timer_) return;
  timebase.removeTimerDispatchSource(timer_);
  timer_->cancel();
}

platform::media::TimebasePtr ZVPlayerEndTrigger::timebaseOf(const platform::media::PlayerPtr& master) {
  const auto item = master ? master->currentItem() : nullptr;
  return item ? item->timebase() : nullptr;
}
