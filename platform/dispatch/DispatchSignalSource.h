#pragma once
// Process signals delivered as blocks on a queue, in the manner of a libdispatch signal source.
// While a source is alive its signals no longer take their default action: a small async-signal-
// safe handler writes the signal number into a pipe, and a watcher thread hands it to the queue.
// Cancelling (or releasing) the source restores the handlers it replaced; at most one source per
// signal at a time. Thread-safe.

#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class DispatchSignalSource {
 public:
  using Handler = std::function<void(int signal)>;

  // Null when a signal is already watched by another source or the pipe can't be made.
  static std::shared_ptr<DispatchSignalSource> create(std::vector<int> signals, DispatchQueuePtr queue, Handler handler);
  ~DispatchSignalSource();
  DispatchSignalSource(const DispatchSignalSource&) = delete;
  DispatchSignalSource& operator=(const DispatchSignalSource&) = delete;

  // After it returns the handler is not called again.
  void cancel();

 private:
  struct State;
  explicit DispatchSignalSource(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace platform
