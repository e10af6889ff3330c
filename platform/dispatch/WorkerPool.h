#pragma once
// The shared pool of worker threads under every dispatch queue and operation queue; used inside
// platform/dispatch only. Tasks start in submission order as workers free up. The pool keeps about
// one running worker per core, adds a worker at once when one blocks in a dispatch wait (sync,
// semaphore, group, operation queue) and, as a last resort, when tasks wait while no running one
// has ended for a moment (blocks waiting on something the pool cannot see). Idle workers exit.
// Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class WorkerPool {
 public:
  using Task = std::function<void()>;

  static WorkerPool& shared();

  void submit(Task task);

  // While alive, the calling thread, when it is one of the pool's workers, counts as blocked, so
  // the pool starts another worker for the tasks behind it. Does nothing on other threads.
  class BlockingScope {
   public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

   private:
    WorkerPool* pool_;
  };

 private:
  WorkerPool();
  size_t runningLocked() const { return threads_ - idle_ - blocked_; }
  // More tasks wait than workers are free or on their way.
  bool starvedLocked() const { return tasks_.size() > idle_ + starting_; }
  // Starts workers for the waiting tasks while fewer than `limit_` run.
  void growLocked();
  bool spawnLocked();
  void workerLoop();
  void watchLoop();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable watch_;
  std::deque<Task> tasks_;
  size_t limit_;
  size_t threads_ = 0;
  size_t starting_ = 0;  // spawned, not yet looking for tasks
  size_t idle_ = 0;
  size_t blocked_ = 0;
  uint64_t completed_ = 0;  // tasks run to their end; the watcher's measure of progress
  bool watcherStarted_ = false;
};

}  // namespace platform
