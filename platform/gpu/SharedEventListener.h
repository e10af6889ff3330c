#pragma once
// The dispatch queue on which a shared event's notification blocks run.

#include <memory>

#include "platform/dispatch/DispatchQueue.h"

namespace platform::gpu {

class SharedEventListener {
 public:
  // None for no queue.
  static std::shared_ptr<SharedEventListener> create(std::shared_ptr<DispatchQueue> queue);
  const std::shared_ptr<DispatchQueue>& dispatchQueue() const { return queue_; }

 private:
  explicit SharedEventListener(std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<DispatchQueue> queue_;
};
using SharedEventListenerPtr = std::shared_ptr<SharedEventListener>;

}  // namespace platform::gpu
