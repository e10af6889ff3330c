#include "platform/dispatch/Clock.h"

#include <mutex>
#include <utility>

#include "platform/dispatch/SystemClock.h"

namespace platform {

namespace {

// Never destroyed, so that timers and queues may still reach the clock while the process exits.
std::mutex& installedMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<Clock>& installed() {
  static auto* clock = new std::shared_ptr<Clock>();
  return *clock;
}

}  // namespace

std::shared_ptr<Clock> Clock::system() {
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}

std::shared_ptr<Clock> Clock::current() {
  {
    std::lock_guard<std::mutex> lock(installedMutex());
    if (installed()) return installed();
  }
  return system();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  std::shared_ptr<Clock> previous;
  {
    std::lock_guard<std::mutex> lock(installedMutex());
    previous = std::exchange(installed(), std::move(clock));
  }
  // `previous` may be the last reference; its pending calls are released here, unlocked.
}

}  // namespace platform
