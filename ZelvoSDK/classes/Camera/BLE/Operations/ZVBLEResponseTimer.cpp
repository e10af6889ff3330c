#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLEResponseTimer.h"

#include "platform/dispatch/DispatchQueue.h"

void ZVBLEResponseTimer::start(double interval, std::function<void()> handler) {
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

void ZVBLEResponseTimer::stop() {
  if (!timer_) return;
  timer_->cancel();
  timer_.reset();
}
