#pragma once
// A 64-bit counter that command buffers signal and wait on, and the CPU sets and watches. A
// command buffer that waits blocks only its own queue's worker until the value is reached.
// Notification blocks run on their listener's queue, never inline on the thread that sets the
// value (a block that commits more work or sets the value again would otherwise run inside the
// caller). Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/SharedEventListener.h"

namespace platform::gpu {

class SharedEvent : public std::enable_shared_from_this<SharedEvent> {
 public:
  using NotificationBlock = std::function<void(SharedEvent& event, uint64_t value)>;

  static std::shared_ptr<SharedEvent> create();

  uint64_t signaledValue() const;
  // Wakes the waiters whose value is reached and posts the blocks whose value is reached. The
  // value may go down; blocks already posted are not posted again.
  void setSignaledValue(uint64_t value);
  // Posts `block` to the listener's queue once the value is at least `value` (at once when it
  // already is), with the value at that moment.
  void notifyListener(const SharedEventListenerPtr& listener, uint64_t value, NotificationBlock block);

  // Blocks the calling thread until the value is at least `value`. For the command queues.
  void waitUntilSignaledValue(uint64_t value);

  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

 private:
  SharedEvent() = default;
  struct Pending {
    uint64_t value;
    SharedEventListenerPtr listener;
    NotificationBlock block;
  };
  void post(Pending pending, uint64_t value);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t value_ = 0;
  std::vector<Pending> pending_;
  std::string label_;
};
using SharedEventPtr = std::shared_ptr<SharedEvent>;

}  // namespace platform::gpu
