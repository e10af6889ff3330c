#pragma once
// Tracks a set of pending tasks; notify() runs a block on a queue once all have left.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class DispatchGroup {
 public:
  void enter();
  void leave();
  void async(const DispatchQueuePtr& queue, std::function<void()> block);
  void notify(DispatchQueuePtr queue, std::function<void()> block);
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long count_ = 0;
  std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> waiters_;
};

}  // namespace platform
