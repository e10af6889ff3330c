#pragma once
// The one-shot response timer of a BLE exchange: it fires on the main queue `interval` seconds
// after the last start or reset, unless stopped first. Used on the main queue only; the handler
// never runs after stop(), nor for a programme that a reset replaced.

#include <functional>
#include <memory>

#include "platform/dispatch/DispatchTimer.h"

class ZVBLEResponseTimer {
 public:
  ZVBLEResponseTimer() = default;
  // The exchange owning the timer may be let go on any thread: cancelling there waits for a
  // handler already running, so none runs after this.
  ~ZVBLEResponseTimer();
  ZVBLEResponseTimer(const ZVBLEResponseTimer&) = delete;
  ZVBLEResponseTimer& operator=(const ZVBLEResponseTimer&) = delete;

  void start(double interval, std::function<void()> handler);
  void stop();
  bool isRunning() const { return timer_ != nullptr; }

 private:
  std::shared_ptr<platform::DispatchTimer> timer_;
};
