/*
 * One mutex guards both the counter and the list of waiting blocks, so a block being registered
 * either finds its value reached or is listed for a later set to find. Blocked threads sleep on a
 * condition variable under the same mutex. Blocks go to their queues through post() after the lock
 * is released.
 */
#include "platform/gpu/SharedEvent.h"

namespace platform::gpu {

std::shared_ptr<SharedEvent> SharedEvent::create() { return std::shared_ptr<SharedEvent>(new SharedEvent); }

uint64_t SharedEvent::signaledValue() const {
  std::lock_guard lock(mutex_);
  return value_;
}

void SharedEvent::post(Pending pending, uint64_t value) {
  // The queued closure owns a reference, so the event stays alive until the block has run.
  auto self = shared_from_this();
  pending.listener->dispatchQueue()->async(
      [self, value, block = std::move(pending.block)] { block(*self, value); });
}

void SharedEvent::setSignaledValue(uint64_t value) {
  std::vector<Pending> due;
  {
    std::lock_guard lock(mutex_);
    value_ = value;
    // Setting 5 with blocks waiting for 3, 5 and 8 takes out the first two and keeps the third.
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->value <= value) {
        due.push_back(std::move(*it));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  changed_.notify_all();
  for (Pending& p : due) post(std::move(p), value);
}

void SharedEvent::notifyListener(const SharedEventListenerPtr& listener, uint64_t value, NotificationBlock block) {
  if (!listener || !block) return;
  uint64_t now;
  {
    std::lock_guard lock(mutex_);
    now = value_;
    if (now < value) {
      pending_.push_back({value, listener, std::move(block)});
      return;
    }
  }
  post({value, listener, std::move(block)}, now);
}

void SharedEvent::waitUntilSignaledValue(uint64_t value) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return value_ >= value; });
}

}  // namespace platform::gpu
