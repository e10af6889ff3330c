#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/RunningQueueScope.h"
#include "platform/dispatch/SyncTurn.h"
#include "platform/dispatch/WorkerPool.h"

namespace platform {

namespace {
// A busy queue gives its worker back after this many blocks so other queues get their turn.
constexpr int kBlocksPerDrain = 64;
}  // namespace

void SerialQueue::async(Block block) {
  bool start;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(Item{std::move(block), nullptr});
    start = !held_;
    held_ = true;
  }
  if (start) submitDrain();
}

void SerialQueue::sync(const Block& block) {
  RunningQueueScope::abortIfRunning(*this);
  SyncTurn turn;
  bool wait;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wait = held_;
    if (wait) {
      items_.push_back(Item{nullptr, &turn});
    } else {
      held_ = true;
    }
  }
  if (wait) turn.wait();
  // The caller now holds the queue and runs the block on its own thread.
  struct Release {
    SerialQueue* queue;
    ~Release() { queue->release(); }
  } release{this};
  RunningQueueScope running(this);
  block();
}

void SerialQueue::submitDrain() {
  WorkerPool::shared().submit(
      [self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drain(); });
}

void SerialQueue::drain() {
  for (int ran = 0;; ++ran) {
    Item item;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (items_.empty()) {
        held_ = false;
        return;
      }
      if (ran == kBlocksPerDrain) break;
      item = std::move(items_.front());
      items_.pop_front();
    }
    if (item.turn) {
      item.turn->grant();  // the queue passes to the waiting sync() caller
      return;
    }
    RunningQueueScope running(this);
    item.block();
  }
  submitDrain();
}

void SerialQueue::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) {
      held_ = false;
      return;
    }
  }
  submitDrain();
}

}  // namespace platform
