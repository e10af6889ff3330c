/*
 * Checks that parallelRows cuts a number of rows into bands, hands each to the callback as a
 * half-open range and returns once they are all done. The thread limit is shared by the whole
 * process, so tests that change it set it back to 0, the default, before they end. Callbacks may
 * run at the same time, so they count in atomics.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Every row exactly once, whatever the split.
void expectEachRowOnce(uint32_t rows, uint32_t minRows) {
  // A counter per row reveals both a skipped row (0) and a row in two bands (2), which a single
  // sum could hide.
  std::vector<std::atomic<int>> seen(rows);
  qmrcc::parallelRows(
      rows,
      [&](uint32_t first, uint32_t end) {
        ASSERT_LE(first, end);
        ASSERT_LE(end, rows);
        for (uint32_t y = first; y < end; ++y) seen[y].fetch_add(1);
      },
      minRows);
  for (uint32_t y = 0; y < rows; ++y) ASSERT_EQ(seen[y].load(), 1) << "row " << y << " of " << rows;
}

TEST(QMRCCParallel, CoversEveryRowOnceForAnySizeAndThreadCount) {
  // The sizes include no rows, fewer rows than a band, an exact multiple, and one row over.
  for (uint32_t threads : {1u, 2u, 3u, 8u, 0u}) {
    qmrcc::setMaxThreads(threads);
    for (uint32_t rows : {0u, 1u, 31u, 64u, 65u, 1000u, 1921u}) {
      for (uint32_t minRows : {1u, 32u, 64u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << rows << " rows, bands of " << minRows);
        expectEachRowOnce(rows, minRows);
      }
    }
  }
  qmrcc::setMaxThreads(0);
}

TEST(QMRCCParallel, OneThreadRunsOnTheCaller) {
  qmrcc::setMaxThreads(1);
  EXPECT_EQ(qmrcc::maxThreads(), 1u);
  // The set has no lock; that works only because a limit of 1 keeps every band on the calling
  // thread.
  std::set<std::thread::id> ran;
  qmrcc::parallelRows(1000, [&](uint32_t, uint32_t) { ran.insert(std::this_thread::get_id()); }, 1);
  EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
  qmrcc::setMaxThreads(0);
  EXPECT_GE(qmrcc::maxThreads(), 1u);
  EXPECT_LE(qmrcc::maxThreads(), 8u);
}

TEST(QMRCCParallel, ASplitInsideABandRunsOnItsThread) {
  qmrcc::setMaxThreads(4);
  std::atomic<uint32_t> inner{0};
  qmrcc::parallelRows(
      8,
      [&](uint32_t first, uint32_t end) {
        const auto outer = std::this_thread::get_id();
        for (uint32_t y = first; y < end; ++y) {
          // A nested call runs in place on its band's thread, instead of asking for threads that
          // the outer call is using. The 8 outer rows times 100 inner rows give 800.
          qmrcc::parallelRows(
              100,
              [&](uint32_t a, uint32_t b) {
                EXPECT_EQ(std::this_thread::get_id(), outer);
                inner.fetch_add(b - a);
              },
              1);
        }
      },
      1);
  EXPECT_EQ(inner.load(), 800u);
  qmrcc::setMaxThreads(0);
}

TEST(QMRCCParallel, CallersOnSeveralThreadsTakeTurns) {
  std::vector<std::thread> callers;
  std::atomic<uint64_t> total{0};
  // No row may be lost or doubled when four callers overlap: 4 * 50 * 256 is 51200 rows.
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        qmrcc::parallelRows(
            256, [&](uint32_t first, uint32_t end) { total.fetch_add(end - first); }, 8);
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(total.load(), 4u * 50u * 256u);
}

}  // namespace
