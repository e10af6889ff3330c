#pragma once
// Tracks a set of pending tasks; notify() runs a block on a queue once all have left.
// Thread-safe. Blocks started with async() and notify() keep the group's state alive, so the
// group object itself may be released before they run.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class DispatchGroup {
 public:
  DispatchGroup();
  DispatchGroup(const DispatchGroup&) = delete;
  DispatchGroup& operator=(const DispatchGroup&) = delete;

  void enter();
  // A leave() without a matching enter() is ignored.
  void leave();
  void async(const DispatchQueuePtr& queue, std::function<void()> block);
  void notify(DispatchQueuePtr queue, std::function<void()> block);
  void wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
