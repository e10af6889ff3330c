#include "platform/dispatch/MainQueue.h"

#include <unistd.h>

#include <algorithm>

#include "platform/dispatch/RunningQueueScope.h"
#include "platform/dispatch/SyncTurn.h"

namespace platform {

namespace {

// runUntil() looks at its predicate at least this often when no main-queue block arrives, since
// the predicate may turn true through work on other threads.
constexpr auto kPredicatePoll = std::chrono::milliseconds(1);

thread_local int tlDriving = 0;

struct DrivingScope {
  DrivingScope() { ++tlDriving; }
  ~DrivingScope() { --tlDriving; }
};

}  // namespace

MainQueue::MainQueue() : DispatchQueue("com.zelvo.platform.main-thread", false) {}

const std::shared_ptr<MainQueue>& MainQueue::shared() {
  // Never destroyed: other threads may post to it while the process exits.
  static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
  return *queue;
}

bool MainQueue::isMainThread() {
  static thread_local const bool initialThread = gettid() == getpid();
  return initialThread || tlDriving > 0;
}

void MainQueue::push(Item item) {
  std::shared_ptr<const std::function<void()>> arrival;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    arrived_.notify_all();
    arrival = arrival_;
  }
  if (arrival) (*arrival)();  // outside the lock: it may post to the other loop, which may push
}

void MainQueue::setArrivalHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  arrival_ = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

size_t MainQueue::runQueued() {
  DrivingScope driving;
  size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued = items_.size();
  }
  size_t count = 0;
  while (count < queued && runOne()) ++count;
  return count;
}

void MainQueue::async(Block block) { push(Item{std::move(block), nullptr, nullptr}); }

void MainQueue::sync(const Block& block) {
  if (isMainThread()) {
    RunningQueueScope running(this);
    block();
    return;
  }
  SyncTurn done;
  push(Item{nullptr, &block, &done});
  done.wait();
}

void MainQueue::runItem(Item& item) {
  RunningQueueScope running(this);
  if (!item.done) {
    item.block();
    return;
  }
  std::exception_ptr thrown;
  try {
    (*item.syncBlock)();
  } catch (...) {
    thrown = std::current_exception();  // rethrown in the waiting thread
  }
  // Granted once the catch is over: this thread then holds no reference to the exception, and the
  // waiting thread, done with it, frees it itself rather than this one behind its back.
  item.done->grant(std::move(thrown));
}

bool MainQueue::runOne() {
  Item item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
  }
  runItem(item);
  return true;
}

void MainQueue::run() {
  DrivingScope driving;
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.wait(lock, [this] { return stopRequested_ || !items_.empty(); });
      if (stopRequested_) {
        stopRequested_ = false;
        return;
      }
      item = std::move(items_.front());
      items_.pop_front();
    }
    runItem(item);
  }
}

void MainQueue::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopRequested_ = true;
  arrived_.notify_all();
}

bool MainQueue::runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  DrivingScope driving;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (predicate()) return true;
    bool ran = runOne();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return predicate();
    if (ran) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_until(lock, std::min(deadline, now + kPredicatePoll), [this] { return !items_.empty(); });
  }
}

size_t MainQueue::drain() {
  DrivingScope driving;
  size_t count = 0;
  while (runOne()) ++count;
  return count;
}

}  // namespace platform
