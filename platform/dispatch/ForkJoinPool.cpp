#include "platform/dispatch/ForkJoinPool.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

std::atomic<uint32_t> gMaxThreads{0};  // 0: the default

// True on a pool thread, and on a caller while it runs its share of a split.
thread_local bool tInsideSplit = false;

// How long an idle thread watches for the next split before it sleeps: passes come in bursts
// (the dispatches of one frame), and a thread that is still awake joins without a wake-up.
constexpr int kIdleSpins = 1000;

uint32_t defaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, ForkJoinPool::kMostThreads); }

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

// Shared by its caller and the threads that join it, so a thread that joins after the last band
// was taken finds nothing to do and touches nothing of the caller's. Bands come from one atomic
// counter; the caller returns once every band is done. `helpers` is guarded by the pool's mutex.
struct ForkJoinPool::Split {
  const RowBody* body = nullptr;
  uint32_t rows = 0;
  uint32_t bands = 0;
  std::atomic<uint32_t> nextBand{0};
  std::atomic<uint32_t> unfinished{0};
  uint32_t helpers = 0;  // pool threads still welcome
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
  auto split = std::make_shared<Split>();
  split->body = &body;
  split->rows = rows;
  split->bands = bands;
  split->helpers = bands - 1;
  split->unfinished.store(bands, std::memory_order_relaxed);
  bool wake;
  {
    std::lock_guard lock(mutex_);
    startLocked();
    open_.push_back(split);
    posted_.fetch_add(1, std::memory_order_release);
    wake = sleeping_ > 0;
  }
  if (wake) wake_.notify_all();
  tInsideSplit = true;
  const uint32_t finished = takeBands(*split);
  tInsideSplit = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find(open_.begin(), open_.end(), split);
    if (it != open_.end()) open_.erase(it);
  }
  if (split->unfinished.fetch_sub(finished, std::memory_order_acq_rel) == finished) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return split->unfinished.load(std::memory_order_acquire) == 0; });
}

void ForkJoinPool::work() {
  tInsideSplit = true;
  uint64_t seen = 0;
  for (;;) {
    for (int i = 0; i < kIdleSpins && posted_.load(std::memory_order_acquire) == seen; ++i) relax();
    std::shared_ptr<Split> split;
    {
      std::unique_lock lock(mutex_);
      if (open_.empty()) {
        ++sleeping_;
        wake_.wait(lock, [this] { return !open_.empty(); });
        --sleeping_;
      }
      seen = posted_.load(std::memory_order_relaxed);
      split = open_.front();
      open_.pop_front();
      // Still open for another helper: to the back, so concurrent splits share the threads.
      if (--split->helpers > 0 && split->nextBand.load(std::memory_order_relaxed) < split->bands) open_.push_back(split);
    }
    const uint32_t finished = takeBands(*split);
    if (finished > 0 && split->unfinished.fetch_sub(finished, std::memory_order_acq_rel) == finished) {
      std::lock_guard lock(mutex_);
      done_.notify_all();
    }
  }
}

}  // namespace platform
