#include "platform/dispatch/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// Real time, not Clock time: these only tune how many threads exist, never what runs when.
constexpr auto kIdleExit = std::chrono::seconds(10);
constexpr auto kStallCheck = std::chrono::milliseconds(20);

thread_local bool tlIsWorker = false;

}  // namespace

WorkerPool& WorkerPool::shared() {
  // Never destroyed: blocks may still be submitted while the process exits.
  static WorkerPool* pool = new WorkerPool();
  return *pool;
}

WorkerPool::WorkerPool() : limit_(std::max(4u, std::thread::hardware_concurrency())) {}

void WorkerPool::submit(Task task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  if (idle_ > 0) work_.notify_one();
  growLocked();
  if (starvedLocked()) {
    if (!watcherStarted_) {
      watcherStarted_ = true;
      std::thread([this] { watchLoop(); }).detach();
    }
    watch_.notify_one();
  }
}

void WorkerPool::growLocked() {
  while (starvedLocked() && runningLocked() < limit_) {
    if (!spawnLocked()) return;
  }
}

bool WorkerPool::spawnLocked() {
  ++threads_;
  ++starting_;
  try {
    std::thread([this] { workerLoop(); }).detach();
    return true;
  } catch (const std::system_error&) {
    // Out of threads: the queued task waits for a worker that is already there.
    --threads_;
    --starting_;
    return false;
  }
}

void WorkerPool::workerLoop() {
  tlIsWorker = true;
  std::unique_lock<std::mutex> lock(mutex_);
  --starting_;
  for (;;) {
    if (tasks_.empty()) {
      ++idle_;
      bool hasWork = work_.wait_for(lock, kIdleExit, [this] { return !tasks_.empty(); });
      --idle_;
      if (!hasWork) {
        --threads_;
        return;
      }
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // captured state is released before the lock is taken again
    lock.lock();
    ++completed_;
  }
}

void WorkerPool::watchLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t burst = 1;
  for (;;) {
    watch_.wait(lock, [this] { return starvedLocked(); });
    uint64_t before = completed_;
    // A full interval, whatever submissions wake the watcher meanwhile.
    auto until = std::chrono::steady_clock::now() + kStallCheck;
    while (std::chrono::steady_clock::now() < until) watch_.wait_until(lock, until);
    if (starvedLocked() && completed_ == before) {
      // Every worker is stuck in something the pool cannot see; add workers, more each round.
      size_t added = 0;
      while (added < burst && spawnLocked()) ++added;
      burst = std::min<size_t>(burst * 2, 64);
    } else {
      burst = 1;
    }
  }
}

WorkerPool::BlockingScope::BlockingScope() : pool_(tlIsWorker ? &WorkerPool::shared() : nullptr) {
  if (!pool_) return;
  std::lock_guard<std::mutex> lock(pool_->mutex_);
  ++pool_->blocked_;
  pool_->growLocked();
}

WorkerPool::BlockingScope::~BlockingScope() {
  if (!pool_) return;
  std::lock_guard<std::mutex> lock(pool_->mutex_);
  --pool_->blocked_;
}

}  // namespace platform
