/*
 * Counts pending tasks in a state that queued blocks share, so it outlives the group object. The
 * leave() that brings the count to zero wakes wait() and queues the blocks notify() had stored.
 */
#include "platform/dispatch/DispatchGroup.h"

#include <utility>

#include "platform/dispatch/WorkerPool.h"

namespace platform {

struct DispatchGroup::State {
  std::mutex mutex;
  std::condition_variable cv;
  long count = 0;
  std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> waiters;

  void leave() {
    decltype(waiters) ready;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (count == 0) return;
      if (--count > 0) return;
      // Taking the list under the lock queues each block once; async() is then called with the
      // mutex released.
      ready.swap(waiters);
      cv.notify_all();
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
  }
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->count;
}

void DispatchGroup::leave() { state_->leave(); }

void DispatchGroup::async(const DispatchQueuePtr& queue, std::function<void()> block) {
  // Entered before queueing, or a notify() right after this call could find a count of zero and
  // run early.
  enter();
  queue->async([state = state_, block = std::move(block)] {
    block();
    state->leave();
  });
}

void DispatchGroup::notify(DispatchQueuePtr queue, std::function<void()> block) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->count > 0) {
      state_->waiters.emplace_back(std::move(queue), std::move(block));
      return;
    }
  }
  queue->async(std::move(block));
}

void DispatchGroup::wait() {
  WorkerPool::BlockingScope blocking;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->count == 0; });
}

}  // namespace platform
