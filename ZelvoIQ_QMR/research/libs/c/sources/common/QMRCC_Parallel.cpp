#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qmrcc {
namespace {

constexpr uint32_t kMostThreads = 8;

uint32_t defaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads); }

std::atomic<uint32_t> gMaxThreads{0};  // 0: the default

// True on a worker, and on a caller while it runs its share of a split.
thread_local bool tInsideSplit = false;

// Workers that sleep between splits. A split publishes its body and band count under the mutex
// and bumps the generation; the workers that join copy them under the mutex, then they and the
// caller take bands from one atomic counter, and the caller waits until the last band is done.
// The next split waits until every worker has left the previous one, so a late worker never sees
// the counter of another split.
class WorkerPool {
 public:
  static WorkerPool& shared() {
    static WorkerPool* pool = new WorkerPool(kMostThreads - 1);  // never destroyed: workers may outlive statics
    return *pool;
  }

  void run(uint32_t rows, uint32_t bands, uint32_t workers, const std::function<void(uint32_t, uint32_t)>& body) {
    std::lock_guard turn(turnMutex_);  // one split at a time
    Split split{&body, rows, bands};
    {
      std::unique_lock lock(mutex_);
      idle_.wait(lock, [this] { return joined_ == 0; });
      split_ = split;
      nextBand_.store(0, std::memory_order_relaxed);
      unfinished_ = bands;
      helpers_ = workers;
      ++generation_;
    }
    wake_.notify_all();
    tInsideSplit = true;
    const uint32_t finished = takeBands(split);
    tInsideSplit = false;
    std::unique_lock lock(mutex_);
    unfinished_ -= finished;
    done_.wait(lock, [this] { return unfinished_ == 0; });
  }

 private:
  struct Split {
    const std::function<void(uint32_t, uint32_t)>* body = nullptr;
    uint32_t rows = 0, bands = 0;
    uint32_t bandStart(uint32_t b) const { return static_cast<uint32_t>(uint64_t{rows} * b / bands); }
  };

  explicit WorkerPool(uint32_t threads) {
    for (uint32_t i = 0; i < threads; ++i) std::thread([this, i] { work(i); }).detach();
  }

  void work(uint32_t index) {
    tInsideSplit = true;
    uint64_t seen = 0;
    for (;;) {
      Split split;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (index >= helpers_) continue;  // fewer threads asked for this split
        split = split_;
        ++joined_;
      }
      const uint32_t finished = takeBands(split);
      std::lock_guard lock(mutex_);
      unfinished_ -= finished;
      if (unfinished_ == 0) done_.notify_all();
      if (--joined_ == 0) idle_.notify_all();
    }
  }

  uint32_t takeBands(const Split& split) {
    uint32_t finished = 0;
    for (uint32_t b; (b = nextBand_.fetch_add(1, std::memory_order_relaxed)) < split.bands; ++finished)
      (*split.body)(split.bandStart(b), split.bandStart(b + 1));
    return finished;
  }

  std::mutex turnMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_, idle_;
  uint64_t generation_ = 0;
  Split split_;  // the split in progress, written under mutex_ before the generation changes
  uint32_t helpers_ = 0;
  uint32_t unfinished_ = 0;  // bands not yet done
  uint32_t joined_ = 0;      // workers inside a split
  std::atomic<uint32_t> nextBand_{0};
};

}  // namespace

void setMaxThreads(uint32_t threads) { gMaxThreads.store(std::min(threads, kMostThreads), std::memory_order_relaxed); }

uint32_t maxThreads() {
  const uint32_t set = gMaxThreads.load(std::memory_order_relaxed);
  return set ? set : defaultThreads();
}

void parallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& body, uint32_t minRows) {
  if (rows == 0) return;
  const uint32_t threads = tInsideSplit ? 1 : maxThreads();
  const uint32_t bands = std::clamp(rows / std::max(minRows, 1u), 1u, threads);
  if (bands <= 1) {
    body(0, rows);
    return;
  }
  WorkerPool::shared().run(rows, bands, bands - 1, body);
}

}  // namespace qmrcc
