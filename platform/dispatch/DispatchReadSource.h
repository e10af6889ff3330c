#pragma once
// A descriptor's readability delivered as blocks on a queue, in the manner of a libdispatch read
// source. While the descriptor has something to read, the event handler runs on the queue (again
// and again, until the data is taken), with the number of bytes the system says are waiting (for
// a datagram socket, the size of the next datagram). A watcher thread waits on the descriptor and
// runs each event inside a synchronous block of the queue, so an event never overlaps the queue's
// other work and the next wait starts only once the handler has returned.
//
// cancel() stops the events: no event handler starts once it has returned, except that when it is
// called from the queue itself or from the handler, the event running then ends first. The cancel
// handler then runs once, on the queue, queued before a waiting cancel() returns (so a sync on
// the queue afterwards sees it done); the source never closes the descriptor, the cancel handler
// does. Releasing the source cancels it. Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class DispatchReadSource {
 public:
  using EventHandler = std::function<void(uint64_t bytesAvailable)>;
  using CancelHandler = std::function<void()>;

  // Null when the wake-up pipe or the watcher thread can't be had. Not resumed.
  static std::shared_ptr<DispatchReadSource> create(int descriptor, DispatchQueuePtr queue, EventHandler eventHandler,
                                                    CancelHandler cancelHandler);
  ~DispatchReadSource();
  DispatchReadSource(const DispatchReadSource&) = delete;
  DispatchReadSource& operator=(const DispatchReadSource&) = delete;

  // Starts delivering events; a second call does nothing.
  void resume();
  void cancel();
  bool isCancelled() const;

 private:
  struct State;
  explicit DispatchReadSource(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace platform
