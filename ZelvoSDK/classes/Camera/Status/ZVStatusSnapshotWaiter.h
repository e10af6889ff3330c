#pragma once
// Turns one asynchronous snapshot into the synchronous result a status command's execute form
// returns: the first completion counts, later ones are refused, and the wait is bounded (on the
// clock) by the transport's worst case, after which it gives SDK error 3 instead of hanging.
// Complete from any thread; wait on a thread other than the one the completion needs.

#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVStatusSnapshotWaiter {
 public:
  struct Result {
    platform::ErrorPtr error;
    platform::Value status;
  };

  static std::shared_ptr<ZVStatusSnapshotWaiter> create() {
    return std::shared_ptr<ZVStatusSnapshotWaiter>(new ZVStatusSnapshotWaiter());
  }

  // False when a completion came already (or the wait gave up): this one is dropped.
  bool complete(platform::ErrorPtr error, platform::Value status);
  // The first completion, or SDK error 3 "<what> timed out" when none came within `timeout`.
  Result wait(platform::Clock::Duration timeout, const std::string& what);

 private:
  ZVStatusSnapshotWaiter() = default;

  std::mutex mutex_;
  bool finished_ = false;
  Result result_;
  platform::DispatchSemaphore done_{0};
};
