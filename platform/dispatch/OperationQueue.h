#pragma once
// Runs operations on the worker pool, at most maxConcurrentOperationCount at a time, in the order
// they were added. A queued operation that is cancelled finishes at once, without waiting for a
// slot. Releasing the queue cancels the operations still queued (they finish without running);
// running ones go on. Thread-safe.

#include <deque>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <vector>

#include "platform/dispatch/Operation.h"

namespace platform {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
 public:
  static std::shared_ptr<OperationQueue> create(std::string name = {});
  ~OperationQueue();

  void setMaxConcurrentOperationCount(int count);  // below 1 means no limit
  int maxConcurrentOperationCount() const;

  void addOperation(std::shared_ptr<Operation> operation);
  void addOperation(std::function<void()> block);

  // Cancels every queued and running operation; queued ones then finish without running.
  void cancelAllOperations();
  // Queued and running operations, in order.
  std::vector<std::shared_ptr<Operation>> operations() const;
  size_t operationCount() const;

  void setSuspended(bool suspended);
  bool isSuspended() const;
  // Blocks until every operation added so far has finished.
  void waitUntilAllOperationsAreFinished();

  const std::string& name() const { return name_; }

 private:
  explicit OperationQueue(std::string name) : name_(std::move(name)) {}
  void startReady();
  void operationFinished(const std::shared_ptr<Operation>& operation);

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::shared_ptr<Operation>> queued_;
  std::vector<std::shared_ptr<Operation>> running_;
  std::vector<std::shared_ptr<Operation>> skipping_;  // cancelled before they started, finishing
  int maxConcurrent_ = -1;
  bool suspended_ = false;
};

}  // namespace platform
