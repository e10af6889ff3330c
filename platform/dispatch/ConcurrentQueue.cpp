#include "platform/dispatch/ConcurrentQueue.h"

#include "platform/dispatch/RunningQueueScope.h"
#include "platform/dispatch/SyncTurn.h"
#include "platform/dispatch/WorkerPool.h"

namespace platform {

void ConcurrentQueue::enqueue(Item item) {
  std::vector<Item> startable;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    startable = takeStartableLocked();
  }
  start(std::move(startable));
}

void ConcurrentQueue::syncItem(const Block& block, bool barrier) {
  // A barrier waits for every running block, the caller's own one included.
  if (barrier) RunningQueueScope::abortIfRunning(*this);
  SyncTurn turn;
  bool admitted = false;
  std::vector<Item> startable;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty() && !barrierRunning_ && (!barrier || running_ == 0)) {
      // Nothing waits ahead and nothing holds the caller back: it goes in at once, without an
      // entry, so a sync() on a quiet queue (a delivery per datagram) allocates nothing.
      if (barrier) {
        barrierRunning_ = true;
      } else {
        ++running_;
      }
      admitted = true;
    } else {
      items_.push_back(Item{nullptr, barrier, &turn});
      startable = takeStartableLocked();
      // When the caller's own entry was taken at once it runs without waiting for a grant.
      for (auto it = startable.begin(); it != startable.end(); ++it) {
        if (it->turn == &turn) {
          admitted = true;
          startable.erase(it);
          break;
        }
      }
    }
  }
  start(std::move(startable));
  if (!admitted) turn.wait();
  struct Finish {
    ConcurrentQueue* queue;
    bool barrier;
    ~Finish() { queue->finished(barrier); }
  } finish{this, barrier};
  RunningQueueScope running(this);
  block();
}

std::vector<ConcurrentQueue::Item> ConcurrentQueue::takeStartableLocked() {
  std::vector<Item> out;
  while (!items_.empty() && !barrierRunning_) {
    Item& next = items_.front();
    if (next.barrier) {
      if (running_ > 0) break;
      barrierRunning_ = true;
    } else {
      ++running_;
    }
    out.push_back(std::move(next));
    items_.pop_front();
  }
  return out;
}

void ConcurrentQueue::start(std::vector<Item> items) {
  for (Item& item : items) {
    if (item.turn) {
      item.turn->grant();
      continue;
    }
    WorkerPool::shared().submit([self = std::static_pointer_cast<ConcurrentQueue>(shared_from_this()),
                                 block = std::move(item.block), barrier = item.barrier] {
      {
        RunningQueueScope running(self.get());
        block();
      }
      self->finished(barrier);
    });
  }
}

void ConcurrentQueue::finished(bool barrier) {
  std::vector<Item> startable;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (barrier) {
      barrierRunning_ = false;
    } else {
      --running_;
    }
    startable = takeStartableLocked();
  }
  start(std::move(startable));
}

}  // namespace platform
