/*
 * Checks that ForkJoinPool::parallelRows() covers each row once and that splits started by several
 * threads run side by side. The callback gets a half-open range of rows and may run on several
 * threads at once, hence the atomic counters; the call returns after its bands are done, so they
 * can be read straight away.
 */
#include "platform/dispatch/ForkJoinPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::ForkJoinPool;

// The pool is shared by the whole process. A destructor puts the limit back to 0 even when a
// failed ASSERT leaves the test early.
struct ThreadsReset {
  ~ThreadsReset() { ForkJoinPool::shared().setMaxThreads(0); }
};

TEST(ForkJoinPool, CoversEveryRowOnce) {
  ThreadsReset reset;
  for (uint32_t threads : {1u, 3u, 8u}) {
    ForkJoinPool::shared().setMaxThreads(threads);
    // Covers no rows, fewer rows than threads (7 for 8) and a count that neither 3 nor 8 divides
    // (1921).
    for (uint32_t rows : {0u, 1u, 7u, 1080u, 1921u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << rows << " rows");
      std::vector<std::atomic<int>> seen(rows);
      ForkJoinPool::shared().parallelRows(
          rows,
          [&](uint32_t first, uint32_t end) {
            for (uint32_t y = first; y < end; ++y) seen[y].fetch_add(1);
          },
          1);
      for (uint32_t y = 0; y < rows; ++y) ASSERT_EQ(seen[y].load(), 1) << "row " << y;
    }
  }
}

// One caller's split may hold its bands until another caller's split is over: the second must
// not wait for the first to end (two command queues dispatching at once rely on it).
TEST(ForkJoinPool, ConcurrentSplitsDoNotWaitForEachOther) {
  ThreadsReset reset;
  ForkJoinPool::shared().setMaxThreads(8);
  std::mutex mutex;
  std::condition_variable changed;
  bool firstInside = false, secondDone = false, timedOut = false;

  std::thread first([&] {
    ForkJoinPool::shared().parallelRows(
        64,
        [&](uint32_t firstRow, uint32_t) {
          // Only the band that starts at row 0 stays; the others return at once, so the first
          // split is held open by a single band.
          if (firstRow != 0) return;
          std::unique_lock lock(mutex);
          firstInside = true;
          changed.notify_all();
          // A safety net only: the second split ends at once when splits run side by side.
          if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return secondDone; })) timedOut = true;
        },
        1);
  });
  {
    std::unique_lock lock(mutex);
    // The second split must start while the first is inside its band, or the two would not
    // overlap.
    changed.wait(lock, [&] { return firstInside; });
  }
  std::atomic<uint32_t> rows{0};
  ForkJoinPool::shared().parallelRows(256, [&](uint32_t a, uint32_t b) { rows.fetch_add(b - a); }, 1);
  {
    std::lock_guard lock(mutex);
    secondDone = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_EQ(rows.load(), 256u);
  EXPECT_FALSE(timedOut);
}

TEST(ForkJoinPool, ManyCallersAtOnceEachGetTheirRows) {
  ThreadsReset reset;
  ForkJoinPool::shared().setMaxThreads(8);
  std::vector<std::thread> callers;
  std::vector<uint64_t> totals(6, 0);
  for (size_t c = 0; c < totals.size(); ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; i < 100; ++i) {
        std::atomic<uint64_t> rows{0};
        // Each caller asks for a different number of rows, so rows credited to the wrong caller
        // would show: caller 5 expects 100 times 505, or 50500.
        ForkJoinPool::shared().parallelRows(500 + c, [&](uint32_t a, uint32_t b) { rows.fetch_add(b - a); }, 4);
        // Each thread writes its own element, and the totals are read after the joins, so no lock
        // is needed.
        totals[c] += rows.load();
      }
    });
  }
  for (std::thread& t : callers) t.join();
  for (size_t c = 0; c < totals.size(); ++c) EXPECT_EQ(totals[c], 100u * (500u + c)) << "caller " << c;
}

}  // namespace
