#pragma once
// A piece of asynchronous work that ZVAsyncOperation runs as one operation of an operation
// queue: the HTTP data and download tasks, the BLE request tasks, the stream's datagram reader.
// runWithCompletion() is called once, by the operation, on the queue's worker thread; cancel() may
// come from any thread, before, during or after the run.

#include <functional>
#include <memory>

class ZVAsyncTask;

// Receives the task itself once it is done.
using ZVAsyncTaskCompletion = std::function<void(const std::shared_ptr<ZVAsyncTask>& task)>;

class ZVAsyncTask : public std::enable_shared_from_this<ZVAsyncTask> {
 public:
  virtual ~ZVAsyncTask() = default;

  virtual void runWithCompletion(ZVAsyncTaskCompletion completion) = 0;
  virtual void cancel() = 0;
};
