#pragma once
// Runs one ZVAsyncTask as an asynchronous operation of a platform::OperationQueue: executing from
// the task's start until the task reports that it is done, or until the operation is cancelled.
// A cancelled operation leaves its queue at once, without waiting for its task. Thread-safe.

#include <memory>

#include "ZelvoSDK/classes/Utilities/ZVAsyncTask.h"
#include "platform/dispatch/Operation.h"

class ZVAsyncOperation : public platform::Operation {
 public:
  static std::shared_ptr<ZVAsyncOperation> create(std::shared_ptr<ZVAsyncTask> task);

  bool isAsynchronous() const override { return true; }
  // Marks the operation cancelled, cancels its task and, when it is executing, finishes it at once.
  void cancel() override;

  const std::shared_ptr<ZVAsyncTask>& task() const { return task_; }

 protected:
  explicit ZVAsyncOperation(std::shared_ptr<ZVAsyncTask> task) : task_(std::move(task)) {}
  void main() override;

 private:
  const std::shared_ptr<ZVAsyncTask> task_;
};
