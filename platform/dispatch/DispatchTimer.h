#pragma once
// A timer source on a queue: one-shot or repeating, reprogrammable, cancellable. Deadlines are
// kept on a Clock (Clock::current() at creation unless given), and each firing submits the handler
// to the queue (the default global queue when none is given) with async(). Releasing the timer
// stops it. Thread-safe.

#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class DispatchTimer : public std::enable_shared_from_this<DispatchTimer> {
 public:
  static std::shared_ptr<DispatchTimer> create(DispatchQueuePtr queue, std::shared_ptr<Clock> clock = nullptr);
  ~DispatchTimer();

  void setHandler(std::function<void()> handler);
  // First firing `start` from now, then every `interval`; an interval of zero makes it one-shot.
  // Reprogramming replaces the pending deadline. Takes effect once resumed.
  void schedule(Clock::Duration start, Clock::Duration interval);
  void resume();
  // Stops all future firings and releases the handler; a firing already submitted to the queue
  // but not yet started does not run it, and one already running is waited for, so no handler
  // runs once cancel() has returned. Called from the handler itself, or from the timer's serial
  // queue, it does not wait (nothing else can be running then).
  void cancel();
  bool isCancelled() const;

 private:
  DispatchTimer(DispatchQueuePtr queue, std::shared_ptr<Clock> clock);
  void arm();
  void fire(uint64_t generation);

  DispatchQueuePtr queue_;
  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::function<void()> handler_;
  Clock::TimePoint deadline_{};
  Clock::Duration interval_{0};
  Clock::Token token_ = 0;
  uint64_t generation_ = 0;
  bool scheduled_ = false;
  bool resumed_ = false;
  bool cancelled_ = false;
  std::condition_variable idle_;
  std::vector<std::thread::id> running_;  // threads running the handler now
};

}  // namespace platform
