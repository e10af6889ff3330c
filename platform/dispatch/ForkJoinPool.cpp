#include "platform/dispatch/ForkJoinPool.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform {
namespace {

std::atomic<uint32_t> gMaxThreads{0};  // 0: the default

// True on a pool thread, and on a caller while it runs its share of a split.
thread_local bool tInsideSplit = false;

uint32_t defaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, ForkJoinPool::kMostThreads); }

}  // namespace

// Lives on its caller's stack. Bands are taken from one atomic counter; `helpers`, `joined` and
// `unfinished` are guarded by the pool's mutex, and the caller returns only when no helper is
// inside, so a helper never touches a split that is gone.
struct ForkJoinPool::Split {
  const RowBody* body = nullptr;
  uint32_t rows = 0;
  uint32_t bands = 0;
  std::atomic<uint32_t> nextBand{0};
  uint32_t helpers = 0;  // pool threads still welcome
  uint32_t joined = 0;   // pool threads inside
  uint32_t unfinished = 0;
  uint32_t bandStart(uint32_t b) const { return static_cast<uint32_t>(uint64_t{rows} * b / bands); }
};

ForkJoinPool& ForkJoinPool::shared() {
  static ForkJoinPool* pool = new ForkJoinPool(kMostThreads - 1);  // never destroyed: threads outlive statics
  return *pool;
}

ForkJoinPool::ForkJoinPool(uint32_t threads) : threads_(threads) {}

void ForkJoinPool::setMaxThreads(uint32_t threads) { gMaxThreads.store(std::min(threads, kMostThreads), std::memory_order_relaxed); }

uint32_t ForkJoinPool::maxThreads() const {
  const uint32_t set = gMaxThreads.load(std::memory_order_relaxed);
  return set ? set : defaultThreads();
}

void ForkJoinPool::startLocked() {
  if (started_) return;
  started_ = true;
  for (uint32_t i = 0; i < threads_; ++i) std::thread([this] { work(); }).detach();
}

uint32_t ForkJoinPool::takeBands(Split& split) {
  uint32_t finished = 0;
  for (uint32_t b; (b = split.nextBand.fetch_add(1, std::memory_order_relaxed)) < split.bands; ++finished)
    (*split.body)(split.bandStart(b), split.bandStart(b + 1));
  return finished;
}

void ForkJoinPool::parallelRows(uint32_t rows, const RowBody& body, uint32_t minRows) {
  if (rows == 0) return;
  const uint32_t threads = tInsideSplit ? 1 : maxThreads();
  const uint32_t bands = std::clamp(rows / std::max(minRows, 1u), 1u, threads);
  if (bands <= 1) {
    body(0, rows);
    return;
  }
  Split split;
  split.body = &body;
  split.rows = rows;
  split.bands = bands;
  split.helpers = bands - 1;
  split.unfinished = bands;
  {
    std::lock_guard lock(mutex_);
    startLocked();
    open_.push_back(&split);
  }
  wake_.notify_all();
  tInsideSplit = true;
  const uint32_t finished = takeBands(split);
  tInsideSplit = false;
  std::unique_lock lock(mutex_);
  open_.remove(&split);
  split.unfinished -= finished;
  done_.wait(lock, [&] { return split.unfinished == 0 && split.joined == 0; });
}

void ForkJoinPool::work() {
  tInsideSplit = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !open_.empty(); });
    Split* split = open_.front();
    open_.pop_front();
    --split->helpers;
    ++split->joined;
    // Still open for another helper: to the back, so concurrent splits share the threads.
    if (split->helpers > 0 && split->nextBand.load(std::memory_order_relaxed) < split->bands) open_.push_back(split);
    lock.unlock();
    const uint32_t finished = takeBands(*split);
    lock.lock();
    split->unfinished -= finished;
    if (--split->joined == 0 && split->unfinished == 0) done_.notify_all();
  }
}

}  // namespace platform
