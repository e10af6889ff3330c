#pragma once
// The process's one pool of fork-join threads for data-parallel passes (image passes, compute
// dispatches): a call splits the rows of a pass into contiguous bands, runs them on the pool's
// threads and its own, and returns when every band is done, so callers stay synchronous. Safe from
// any thread. The threads start on the first split and live as long as the process, so a split
// costs a wake-up, not a thread. Splits from several threads run at once: each caller works on its
// own bands and the free threads help whichever split has bands left, so no caller waits for
// another's split. A split called from inside a band runs on its caller's thread.
// (WorkerPool is the dispatch queues' pool, whose idle workers exit; this one keeps its threads.)

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class ForkJoinPool {
 public:
  using RowBody = std::function<void(uint32_t firstRow, uint32_t endRow)>;

  // The most threads a split uses, the caller's included.
  static constexpr uint32_t kMostThreads = 8;

  static ForkJoinPool& shared();

  // Runs body(firstRow, endRow) over [0, rows) in bands of at least `minRows` rows, on at most
  // maxThreads() threads.
  void parallelRows(uint32_t rows, const RowBody& body, uint32_t minRows = 32);

  // The number of threads a split may use, the caller's included (1 runs every split on its
  // caller's thread); 0 restores the default, the hardware's threads up to kMostThreads.
  void setMaxThreads(uint32_t threads);
  uint32_t maxThreads() const;

  ForkJoinPool(const ForkJoinPool&) = delete;
  ForkJoinPool& operator=(const ForkJoinPool&) = delete;

 private:
  struct Split;

  explicit ForkJoinPool(uint32_t threads);
  void startLocked();
  void work();
  static uint32_t takeBands(Split& split);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Split>> open_;  // splits that may still want a helper
  std::atomic<uint64_t> posted_{0};          // splits ever opened: what an idle thread watches
  uint32_t sleeping_ = 0;
  uint32_t threads_;
  bool started_ = false;
};

}  // namespace platform
