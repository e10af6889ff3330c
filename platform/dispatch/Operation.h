#pragma once
// One unit of work for an OperationQueue. A synchronous operation is done when main() returns.
// An asynchronous one (isAsynchronous() true) starts its work in main() and calls finish() when
// it is done, from any thread. An operation cancelled before it starts finishes without running
// main(). The completion block runs once, after the operation has finished, on the thread that
// finished it.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  virtual ~Operation() = default;

  virtual bool isAsynchronous() const { return false; }

  // Marks the operation cancelled. A running operation sees isCancelled() and decides itself.
  virtual void cancel();
  bool isCancelled() const { return cancelled_.load(); }
  bool isExecuting() const { return executing_.load(); }
  bool isFinished() const { return finished_.load(); }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  void setCompletionBlock(std::function<void()> block);

  // Runs the operation on the calling thread; the queue calls it.
  void start();

 protected:
  virtual void main() = 0;
  // Ends an asynchronous operation; a second call does nothing.
  void finish();

 private:
  friend class OperationQueue;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::string name_;
  std::mutex mutex_;
  std::function<void()> completion_;
  std::function<void()> onFinished_;   // the queue's hook
  std::function<void()> onCancelled_;  // the queue's hook: a queued operation may finish now
};

// An operation that runs one block.
class BlockOperation final : public Operation {
 public:
  explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}

 protected:
  void main() override { if (block_) block_(); }

 private:
  std::function<void()> block_;
};

}  // namespace platform
