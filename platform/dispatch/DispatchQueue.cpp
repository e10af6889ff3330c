/*
 * Creates the queues and forwards the main-queue calls to the one MainQueue. Delayed blocks wait
 * on the clock and then enter their queue through async(), like any other block.
 */
#include "platform/dispatch/DispatchQueue.h"

#include <array>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunningQueueScope.h"
#include "platform/dispatch/SerialQueue.h"

namespace platform {

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
  return std::make_shared<SerialQueue>(std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::createConcurrent(std::string label) {
  return std::make_shared<ConcurrentQueue>(std::move(label), true);
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() { return MainQueue::shared(); }

std::shared_ptr<DispatchQueue> DispatchQueue::global(QueuePriority priority) {
  // Never destroyed, like the main queue.
  static auto* queues = new std::array<std::shared_ptr<DispatchQueue>, 4>{
      std::make_shared<ConcurrentQueue>("com.zelvo.platform.global.high", false),
      std::make_shared<ConcurrentQueue>("com.zelvo.platform.global.default", false),
      std::make_shared<ConcurrentQueue>("com.zelvo.platform.global.low", false),
      std::make_shared<ConcurrentQueue>("com.zelvo.platform.global.background", false),
  };
  // The enum value is the array index, so both must keep the same order: Low is 2, the third
  // queue. A value outside the enum gets the default queue.
  auto index = static_cast<size_t>(priority);
  return (*queues)[index < queues->size() ? index : static_cast<size_t>(QueuePriority::Default)];
}

void DispatchQueue::asyncAfter(Clock::Duration delay, Block block) {
  // A zero or negative delay skips the clock, so the block takes its place in the queue at once.
  if (delay <= Clock::Duration::zero()) {
    async(std::move(block));
    return;
  }
  // The callback holds the queue alive until the delay ends, so the queue must be owned by a
  // shared_ptr. It only hands the block over, which keeps the clock's thread free, and it may move
  // the block out because the clock calls it once.
  Clock::current()->scheduleAfter(delay, [self = shared_from_this(), block = std::move(block)]() mutable {
    self->async(std::move(block));
  });
}

bool DispatchQueue::isCurrent() const {
  // The main thread stands in the main queue's context whatever else it runs inline.
  if (this == MainQueue::shared().get()) return MainQueue::isMainThread();
  // A concurrent queue opens this scope around each block, on a worker or on a sync() caller's
  // thread, so the answer depends on the running block and not on a fixed thread.
  return RunningQueueScope::contains(this);
}

void DispatchQueue::runMain() { MainQueue::shared()->run(); }

void DispatchQueue::stopMain() { MainQueue::shared()->stop(); }

bool DispatchQueue::runMainUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  return MainQueue::shared()->runUntil(predicate, timeout);
}

size_t DispatchQueue::drainMain() { return MainQueue::shared()->drain(); }

void DispatchQueue::setMainArrivalHandler(std::function<void()> handler) {
  MainQueue::shared()->setArrivalHandler(std::move(handler));
}

size_t DispatchQueue::runMainQueued() { return MainQueue::shared()->runQueued(); }

bool DispatchQueue::isMainThread() { return MainQueue::isMainThread(); }

}  // namespace platform
