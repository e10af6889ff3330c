/*
 * Arms and disarms the two timers of a moment on a media clock. Both triggers go through arm(),
 * which replaces the timer in its slot and takes the fire time as the fields stand then, so a time
 * changed later has no effect until the trigger is set up again.
 */
#include "OmniraKit/Keyframing/TimedMoment.h"

#include "platform/dispatch/DispatchQueue.h"

TimedMoment::~TimedMoment() { disarm(); }

void TimedMoment::disarm() {
  const auto clock = timebase_.lock();
  for (auto* timer : {&startTimer_, &endTimer_}) {
    if (!*timer) continue;
    // The clock may be gone by now; the timer is cancelled all the same.
    if (clock) clock->removeTimerDispatchSource(*timer);
    (*timer)->cancel();
    timer->reset();
  }
}

void TimedMoment::triggerEventWithTimebase(const platform::media::TimebasePtr& timebase) {
  if (!timebase) return;
  timebase_ = timebase;
  setupStartTriggerEvent();
  setupEndTriggerEvent();
}

void TimedMoment::updateEndTriggerEventWithTimebase(const platform::media::TimebasePtr& timebase) {
  if (!timebase) return;
  timebase_ = timebase;
  setupEndTriggerEvent();
}

void TimedMoment::setupStartTriggerEvent() { arm(startTimer_, presentationTime_, true); }

// A moment at 2 s that lasts 3 s ends at 5 s.
void TimedMoment::setupEndTriggerEvent() { arm(endTimer_, presentationTime_ + duration_, false); }

void TimedMoment::arm(std::shared_ptr<platform::DispatchTimer>& timer, const platform::media::Time& fireTime,
                      bool start) {
  const auto clock = timebase_.lock();
  if (!clock) return;
  if (timer) {
    clock->removeTimerDispatchSource(timer);
    timer->cancel();
  }
  timer = platform::DispatchTimer::create(platform::DispatchQueue::main());
  // A strong capture would close a cycle from moment to timer to handler, and the destructor would
  // never run.
  timer->setHandler([weak = weak_from_this(), start] {
    const auto moment = weak.lock();
    if (!moment) return;
    if (const auto delegate = moment->delegate()) delegate->timebaseEventOccuredWithMoment(moment, start);
  });
  timer->resume();
  clock->addTimerDispatchSource(timer);
  clock->setTimerDispatchSourceNextFireTime(timer, fireTime);
}
