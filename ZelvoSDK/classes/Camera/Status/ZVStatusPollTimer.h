#pragma once
// The repeating timer of the two Wi-Fi status pollers: every period it runs one poll on the
// poller's serial timer queue, one at a time. Ticks that fall due while a poll blocks that queue
// coalesce into one late poll instead of queueing up. A poll permit (a semaphore of one) keeps a
// poll from starting while another holds it; stop() gives one back, and a tick that finds the
// timer stopped keeps the permit it took, which balances a stop() that came during a poll.
//
// Any thread may start, stop or reprogram it; polls run on the timer queue. The tick itself runs
// on a queue of its own, so stopping never waits for a poll in progress.

#include <atomic>
#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"

class ZVStatusPollTimer {
 public:
  explicit ZVStatusPollTimer(platform::DispatchQueuePtr timerQueue);
  ~ZVStatusPollTimer();
  ZVStatusPollTimer(const ZVStatusPollTimer&) = delete;
  ZVStatusPollTimer& operator=(const ZVStatusPollTimer&) = delete;

  // Period in nanoseconds; the first poll comes one period from now. `poll` must not hold what
  // would keep its owner alive for ever (capture weakly).
  void start(double period, std::function<void()> poll);
  void stop();
  bool isRunning() const;
  // Next poll one new period from now, then every new period; nothing while stopped.
  void resetDelay(double period);

  // Where ticks run (a test waits on it after moving its clock).
  const platform::DispatchQueuePtr& tickQueue() const { return tickQueue_; }

 private:
  struct State {
    std::atomic<bool> pollPending{false};
    std::atomic<bool> running{false};
    platform::DispatchSemaphore permit{1};
  };

  const platform::DispatchQueuePtr timerQueue_;
  const platform::DispatchQueuePtr tickQueue_;
  const std::shared_ptr<State> state_ = std::make_shared<State>();
  ZVGCDTimer timer_;
};
