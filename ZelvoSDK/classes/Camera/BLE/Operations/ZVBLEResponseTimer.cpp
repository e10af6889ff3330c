/*
 * Wraps a dispatch timer on the main queue so that starting it again replaces the pending run.
 */
#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLEResponseTimer.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"

void ZVBLEResponseTimer::start(double interval, std::function<void()> handler) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // Drops the pending run, so start(5) at second 0 and again at second 3 fires once, at second 8.
  stop();
  timer_ = platform::DispatchTimer::create(platform::DispatchQueue::main());
  // The timer is cleared before the handler runs, so the handler may start it again.
  timer_->setHandler([this, handler = std::move(handler)] {
    timer_.reset();
    handler();
  });
  timer_->schedule(platform::secondsToDuration(interval), platform::Clock::Duration::zero());
  timer_->resume();
}

ZVBLEResponseTimer::~ZVBLEResponseTimer() {
  // Cancels directly, as stop() insists on the main queue.
  if (timer_) timer_->cancel();
}

void ZVBLEResponseTimer::stop() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (!timer_) return;
  timer_->cancel();
  timer_.reset();
}
