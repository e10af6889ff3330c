#include "platform/dispatch/DispatchReadSource.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dispatch/WakeEvent.h"

namespace platform {

struct DispatchReadSource::State {
  int descriptor = -1;
  DispatchQueuePtr queue;
  EventHandler eventHandler;
  CancelHandler cancelHandler;
  WakeEvent wake;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable exited;
  bool resumed = false;
  bool done = false;  // the watcher has left its loop (or never started)
  std::thread::id watcherId;

  void watch(const std::shared_ptr<State>& self) {
    while (!cancelled.load()) {
      const std::optional<short> events = wake.waitFor(descriptor);
      if (!events || cancelled.load()) break;
      if (*events & POLLNVAL) break;
      if (!(*events & (POLLIN | POLLERR | POLLHUP))) continue;
      int waiting = 0;
      if (::ioctl(descriptor, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
      queue->sync([&] {
        if (!cancelled.load() && eventHandler) eventHandler(static_cast<uint64_t>(waiting));
      });
    }
    finish(self);
  }

  // Once, from the watcher's end or from a cancel before any watcher ran.
  static void finish(const std::shared_ptr<State>& self) {
    CancelHandler handler;
    {
      std::lock_guard lock(self->mutex);
      handler = std::move(self->cancelHandler);
      self->eventHandler = nullptr;
    }
    // Queued before a waiting cancel() returns, so that its caller can wait for it on the queue.
    if (handler) self->queue->async(std::move(handler));
    {
      std::lock_guard lock(self->mutex);
      self->done = true;
    }
    self->exited.notify_all();
  }
};

std::shared_ptr<DispatchReadSource> DispatchReadSource::create(int descriptor, DispatchQueuePtr queue,
                                                               EventHandler eventHandler, CancelHandler cancelHandler) {
  if (descriptor < 0 || !queue) return nullptr;
  auto state = std::make_shared<State>();
  if (state->wake.fd() < 0) return nullptr;
  state->descriptor = descriptor;
  state->queue = std::move(queue);
  state->eventHandler = std::move(eventHandler);
  state->cancelHandler = std::move(cancelHandler);
  return std::shared_ptr<DispatchReadSource>(new DispatchReadSource(std::move(state)));
}

DispatchReadSource::~DispatchReadSource() { cancel(); }

void DispatchReadSource::resume() {
  std::lock_guard lock(state_->mutex);
  if (state_->resumed || state_->cancelled.load()) return;
  state_->resumed = true;
  // The thread holds the state, so it may outlive the source object; it ends at cancel().
  auto state = state_;
  std::thread watcher([state] { state->watch(state); });
  state_->watcherId = watcher.get_id();
  watcher.detach();
}

void DispatchReadSource::cancel() {
  if (state_->cancelled.exchange(true)) return;
  bool started = false;
  std::thread::id watcherId;
  {
    std::lock_guard lock(state_->mutex);
    started = state_->resumed;
    watcherId = state_->watcherId;
  }
  if (!started) {
    State::finish(state_);
    return;
  }
  state_->wake.signal();
  // Waiting from the queue (or the watcher) could never end: the event in progress needs it.
  if (state_->queue->isCurrent() || std::this_thread::get_id() == watcherId) return;
  std::unique_lock lock(state_->mutex);
  state_->exited.wait(lock, [&] { return state_->done; });
}

bool DispatchReadSource::isCancelled() const { return state_->cancelled.load(); }

}  // namespace platform
