/*
 * Checks the main queue: blocks posted to it wait until the main thread drives it with
 * drainMain(), runMainUntil() or runMain(), while a sync() made on the main thread runs at once.
 * Since the blocks run on the test's own thread, most results are plain locals. The queue belongs
 * to the whole process, so the exact counts expected from drainMain() hold only if earlier tests
 * left nothing queued.
 */
#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "DispatchTestSupport.h"

using namespace std::chrono_literals;
using platform::DispatchQueue;

// The test body runs on the process's first thread, the main thread, as a program's would.

TEST(MainQueue, BlocksPostedFromOtherThreadsRunOnTheThreadThatDrivesTheLoop) {
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  // Each flag starts at the opposite of what is expected, so a block that did not run is noticed.
  bool mainThread = false, mainCurrent = false, workerIsMain = true;
  DispatchQueue::global()->async([&] {
    workerIsMain = DispatchQueue::isMainThread() || DispatchQueue::main()->isCurrent();
    DispatchQueue::main()->async([&] {
      ranOn = std::this_thread::get_id();
      mainThread = DispatchQueue::isMainThread();
      mainCurrent = DispatchQueue::main()->isCurrent();
      done = true;
    });
  });

  EXPECT_TRUE(DispatchQueue::runMainUntil([&] { return done.load(); }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(mainThread);
  EXPECT_TRUE(mainCurrent);
  EXPECT_FALSE(workerIsMain);
}

TEST(MainQueue, SyncFromAnotherThreadWaitsUntilTheMainThreadRanIt) {
  std::atomic<bool> finished{false};
  std::thread::id ranOn;
  int written = 0, seenAfterSync = 0;
  std::string thrown;
  std::thread caller([&] {
    DispatchQueue::main()->sync([&] {
      ranOn = std::this_thread::get_id();
      written = 42;
    });
    // Read without a lock: sync() returns only after the main thread has written 42.
    seenAfterSync = written;
    try {
      // An exception thrown by the block has to come out of sync() on the calling thread, not in
      // the main loop.
      DispatchQueue::main()->sync([] { throw std::runtime_error("from main"); });
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    finished = true;
  });

  // Runs until the caller is through; the long net is for slow builds (ThreadSanitizer under load),
  // where starting a thread and throwing across it can take seconds.
  EXPECT_TRUE(DispatchQueue::runMainUntil([&] { return finished.load(); }, std::chrono::seconds(60)));
  caller.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(seenAfterSync, 42);
  EXPECT_EQ(thrown, "from main");
}

TEST(MainQueue, SyncOnTheMainThreadRunsInlineAheadOfQueuedBlocks) {
  std::vector<std::string> order;
  DispatchQueue::main()->async([&] { order.push_back("queued"); });
  DispatchQueue::main()->sync([&] { order.push_back("sync"); });
  EXPECT_EQ(order, (std::vector<std::string>{"sync"}));
  // The inline block was never queued, so the drain counts one.
  EXPECT_EQ(DispatchQueue::drainMain(), 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"sync", "queued"}));
}

TEST(MainQueue, DrainRunsQueuedBlocksAndTheBlocksTheyQueueThenStops) {
  std::vector<std::string> order;
  auto main = DispatchQueue::main();
  main->async([&] {
    order.push_back("a");
    // Queued while "a" runs, when "b" is already waiting, so it comes third and the same drain
    // still runs it.
    main->async([&] { order.push_back("c"); });
  });
  main->async([&] { order.push_back("b"); });

  EXPECT_EQ(DispatchQueue::drainMain(), 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(DispatchQueue::drainMain(), 0u);
}

TEST(MainQueue, RunUntilReportsAPredicateThatNeverHolds) {
  bool ran = false;
  DispatchQueue::main()->async([&] { ran = true; });
  EXPECT_FALSE(DispatchQueue::runMainUntil([] { return false; }, 0ms));
  EXPECT_TRUE(ran);  // what was queued still ran before it gave up
  // A predicate that already holds succeeds even with no time allowed.
  EXPECT_TRUE(DispatchQueue::runMainUntil([] { return true; }, 0ms));
}

TEST(MainQueue, RunMainReturnsOnceABlockStopsIt) {
  std::vector<std::string> order;
  // The posts may come before or after runMain() starts. Stopping from the last block lets "first"
  // run in either case.
  std::thread poster([&] {
    auto main = DispatchQueue::main();
    main->async([&] { order.push_back("first"); });
    main->async([&] {
      order.push_back("stopping");
      DispatchQueue::stopMain();
    });
  });
  DispatchQueue::runMain();
  poster.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "stopping"}));
}
