/*
 * Moves operations from queued_ to running_, or to skipping_ when they were cancelled while
 * waiting, all under one mutex. startReady() picks them and hands them to the pool after
 * unlocking. The onFinished_ hook set by addOperation() leads to operationFinished(), which drops
 * the operation from its list and calls startReady() again, so a finish lets the next one start.
 */
#include "platform/dispatch/OperationQueue.h"

#include <algorithm>

#include "platform/dispatch/WorkerPool.h"

namespace platform {

namespace {

void startOnPool(std::shared_ptr<Operation> operation) {
  WorkerPool::shared().submit([operation = std::move(operation)] { operation->start(); });
}

template <class List>
bool eraseOne(List& list, const Operation* operation) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == operation; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name) {
  return std::shared_ptr<OperationQueue>(new OperationQueue(std::move(name)));
}

OperationQueue::~OperationQueue() {
  // Nobody else holds the queue now; the hooks of its operations find it gone.
  for (auto& operation : queued_) {
    operation->cancel();
    startOnPool(std::move(operation));
  }
}

// A lower limit stops nothing that already runs: going from 4 to 2 with four running, startReady()
// gives out no slot until only one is left.
void OperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    maxConcurrent_ = count;
  }
  startReady();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxConcurrent_;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
  if (!operation) return;
  {
    // A set onFinished_ marks the operation as taken, so adding it again, here or to another
    // queue, is silently ignored. This lock is released before mutex_ is taken.
    std::lock_guard<std::mutex> lock(operation->mutex_);
    // An operation runs once, in one queue.
    if (operation->onFinished_ || operation->executing_.load() || operation->finished_.load()) return;
    // Both are weak because the operation owns the hook: a strong pointer to itself would be a
    // cycle, and one to the queue would let queued operations keep their own queue alive.
    std::weak_ptr<OperationQueue> weakQueue = weak_from_this();
    std::weak_ptr<Operation> weakOperation = operation;
    operation->onFinished_ = [weakQueue, weakOperation] {
      auto queue = weakQueue.lock();
      auto op = weakOperation.lock();
      if (queue && op) queue->operationFinished(op);
    };
    operation->onCancelled_ = [weakQueue] {
      if (auto queue = weakQueue.lock()) queue->startReady();
    };
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(operation));
  }
  startReady();
}

void OperationQueue::addOperation(std::function<void()> block) {
  addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::cancelAllOperations() {
  // Works on the copy that operations() returns, with mutex_ free again, because the onCancelled_
  // hook calls startReady(), which locks it.
  for (auto& operation : operations()) operation->cancel();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<Operation>> all;
  // An operation leaves the lists just after it finished (its completion block runs first);
  // callers never see it there once isFinished() holds.
  auto addUnfinished = [&](const auto& list) {
    for (const auto& op : list) {
      if (!op->isFinished()) all.push_back(op);
    }
  };
  addUnfinished(running_);
  addUnfinished(skipping_);
  addUnfinished(queued_);
  return all;
}

size_t OperationQueue::operationCount() const { return operations().size(); }

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = suspended;
  }
  if (!suspended) startReady();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return suspended_;
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  // Declared before the lock, so the pool's mutex is not taken under mutex_. On a pool worker it
  // lets another worker start for the operations being waited on.
  WorkerPool::BlockingScope blocking;
  std::unique_lock<std::mutex> lock(mutex_);
  // All three lists must be empty at the same moment, so operations added during the wait prolong
  // it.
  idle_.wait(lock, [this] { return queued_.empty() && running_.empty() && skipping_.empty(); });
}

void OperationQueue::startReady() {
  std::vector<std::shared_ptr<Operation>> starting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (suspended_) return;
    // Cancelled operations need no slot: they only finish.
    for (auto it = queued_.begin(); it != queued_.end();) {
      if ((*it)->isCancelled()) {
        skipping_.push_back(*it);
        starting.push_back(*it);
        it = queued_.erase(it);
      } else {
        ++it;
      }
    }
    // Testing for "no limit" first keeps a negative count out of the cast. With a limit of 2, one
    // running and three queued, one operation moves and two stay.
    while (!queued_.empty() && (maxConcurrent_ < 1 || running_.size() < static_cast<size_t>(maxConcurrent_))) {
      running_.push_back(queued_.front());
      starting.push_back(std::move(queued_.front()));
      queued_.pop_front();
    }
  }
  for (auto& operation : starting) startOnPool(std::move(operation));
}

void OperationQueue::operationFinished(const std::shared_ptr<Operation>& operation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Still queued when someone called start() on it by hand.
    eraseOne(running_, operation.get()) || eraseOne(skipping_, operation.get()) || eraseOne(queued_, operation.get());
    if (queued_.empty() && running_.empty() && skipping_.empty()) idle_.notify_all();
  }
  startReady();
}

}  // namespace platform
