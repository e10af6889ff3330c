#pragma once
// Hands a thread waiting in sync() its turn: the queue grants it when the waiter may run its block
// (or, for the main queue, once the main thread has run it, with what the block threw). Used inside
// platform/dispatch only; one waiter, one granter, any threads.

#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/dispatch/WorkerPool.h"

namespace platform {

class SyncTurn {
 public:
  void grant(std::exception_ptr error = nullptr) {
    // Notifying under the lock: the waiter may destroy this object as soon as it sees the grant.
    std::lock_guard<std::mutex> lock(mutex_);
    granted_ = true;
    error_ = std::move(error);
    cv_.notify_one();
  }

  void wait() {
    WorkerPool::BlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return granted_; });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool granted_ = false;
  std::exception_ptr error_;
};

}  // namespace platform
