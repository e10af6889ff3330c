#pragma once
// The stack of queues whose blocks the calling thread is running (a sync() nests one queue's
// block inside another's), read by DispatchQueue::isCurrent(). Used inside platform/dispatch only;
// each thread sees its own stack.

namespace platform {

class DispatchQueue;

class RunningQueueScope {
 public:
  explicit RunningQueueScope(const DispatchQueue* queue);
  ~RunningQueueScope();
  RunningQueueScope(const RunningQueueScope&) = delete;
  RunningQueueScope& operator=(const RunningQueueScope&) = delete;

  static bool contains(const DispatchQueue* queue);
  // For a sync() that must wait until the queue is free: when the calling thread itself holds the
  // queue the wait could never end, so this stops the process with a message naming the queue.
  static void abortIfRunning(const DispatchQueue& queue);
};

}  // namespace platform
