/*
 * Exercises DispatchQueue in its serial, concurrent and global forms: submission order,
 * overlapping reads, barriers, isCurrent(), blocked workers, queue lifetime and the stop on a
 * self-sync. Blocks record what they saw in locals captured by reference, so a test has to wait
 * for its blocks, through an empty sync(), eventually() or a join, before it reads the results or
 * returns. Gate and Rendezvous hold blocks at a known point, which forces an overlap or an order
 * instead of leaving it to timing. Their waits are bounded by kGuard, so a queue that gets stuck
 * shows up as a failed expectation.
 */
#include "platform/dispatch/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "DispatchTestSupport.h"
#include "platform/dispatch/DispatchSemaphore.h"

using dispatch_test::eventually;
using dispatch_test::Gate;
using platform::DispatchQueue;
using platform::DispatchQueuePtr;

namespace {

// Lets `parties` blocks wait for one another; each returns whether all arrived, so a block that
// returns true ran at the same time as all the others.
class Rendezvous {
 public:
  explicit Rendezvous(int parties) : parties_(parties) {}
  bool arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 3 parties the first two sleep; the third raises arrived_ to 3, wakes them and finds its
    // own predicate already true.
    if (++arrived_ == parties_) cv_.notify_all();
    return cv_.wait_for(lock, dispatch_test::kGuard, [this] { return arrived_ >= parties_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int parties_;
  // Never goes back down, so one Rendezvous serves one meeting; a second round needs a new object.
  int arrived_ = 0;
};

}  // namespace

TEST(DispatchQueue, SerialQueueRunsBlocksOneAtATimeInSubmissionOrder) {
  auto queue = DispatchQueue::createSerial("com.zelvo.test.serial");
  std::vector<int> order;  // unguarded on purpose: the queue is the guard
  std::atomic<int> inFlight{0};
  std::atomic<int> peak{0};
  constexpr int kBlocks = 300;
  for (int i = 0; i < kBlocks; ++i) {
    auto block = [&, i] {
      int now = ++inFlight;
      peak = std::max(peak.load(), now);
      order.push_back(i);
      --inFlight;
    };
    // Every tenth block goes through sync() from another thread, in between the async ones.
    if (i % 10 == 0) {
      // The join comes before the next submission, so block i keeps its place: blocks up to i - 1
      // are queued ahead of it and i + 1 does not exist yet. It also keeps `block` alive for the
      // thread that uses it by reference.
      std::thread([&] { queue->sync(block); }).join();
    } else {
      queue->async(block);
    }
  }
  // Blocks 291 to 299 went in through async(). An empty sync() behind them returns only after they
  // have run, which makes the plain vector readable from here.
  queue->sync([] {});

  ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks));
  for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(peak.load(), 1);
}

TEST(DispatchQueue, SyncRunsTheBlockOnTheCallingThread) {
  for (auto queue : {DispatchQueue::createSerial("com.zelvo.test.s"), DispatchQueue::createConcurrent("com.zelvo.test.c")}) {
    std::thread::id ran;
    queue->async([] {});
    queue->sync([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id()) << queue->label();
  }
}

TEST(DispatchQueue, ConcurrentReadsRunSideBySide) {
  using Read = std::function<void()>;
  // `submit` starts one read without blocking the test. sync() holds its caller until the read is
  // over, so that case needs a thread per read and leaves it in the vector to be joined.
  struct Case {
    const char* name;
    std::function<void(const DispatchQueuePtr&, Read, std::vector<std::thread>&)> submit;
  };
  const Case cases[] = {
      {"async", [](const DispatchQueuePtr& q, Read read, auto&) { q->async(std::move(read)); }},
      {"sync from threads",
       [](const DispatchQueuePtr& q, Read read, auto& threads) {
         threads.emplace_back([q, read] { q->sync(read); });
       }},
  };
  for (const auto& c : cases) {
    for (auto queue : {DispatchQueue::createConcurrent("com.zelvo.test.registry"), DispatchQueue::global()}) {
      constexpr int kReaders = 3;
      // Forces the overlap: run one after another, the first two readers would time out and only
      // the third would find all arrived, giving an overlapped count of 1 instead of 3.
      Rendezvous rendezvous(kReaders);
      std::atomic<int> overlapped{0}, finished{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < kReaders; ++i) {
        c.submit(queue, [&] {
          if (rendezvous.arriveAndWait()) ++overlapped;
          ++finished;
        }, threads);
      }
      // Each block raises `finished` last, whether or not it met the others, so at 3 none of them
      // still needs this round's locals.
      EXPECT_TRUE(eventually([&] { return finished == kReaders; })) << c.name;
      for (auto& t : threads) t.join();
      EXPECT_EQ(overlapped.load(), kReaders) << c.name << " on " << queue->label();
    }
  }
}

TEST(DispatchQueue, BarrierWriteIsSeenByTheSyncReadAfterIt) {
  auto queue = DispatchQueue::createConcurrent("com.zelvo.test.registry");
  int value = 0;  // written in barriers only
  for (int i = 1; i <= 200; ++i) {
    queue->async([&] { (void)value; });
    queue->asyncBarrier([&, i] {
      // Gives up the processor before the write, which widens the window in which a sync() that
      // overtook the barrier would still read i - 1.
      std::this_thread::yield();
      value = i;
    });
    int seen = -1;
    queue->sync([&] { seen = value; });
    ASSERT_EQ(seen, i);
  }
}

TEST(DispatchQueue, BarrierWaitsForEarlierBlocksAndHoldsBackLaterOnes) {
  for (bool syncBarrier : {false, true}) {
    auto queue = DispatchQueue::createConcurrent("com.zelvo.test.registry");
    Gate gate;
    std::atomic<int> activeReads{0};
    std::atomic<bool> firstReadDone{false}, barrierDone{false};
    // -1 tells a barrier that never ran from one that ran and saw no reads.
    std::atomic<int> readsDuringBarrier{-1};
    std::atomic<bool> laterReadSawBarrier{false}, laterReadDone{false};

    queue->async([&] {
      ++activeReads;
      gate.wait();
      --activeReads;
      firstReadDone = true;
    });
    // The first read has to be inside its block before the barrier is submitted; otherwise the
    // barrier could count zero reads without having waited for one.
    ASSERT_TRUE(eventually([&] { return activeReads == 1; }));
    auto barrier = [&] {
      readsDuringBarrier = activeReads.load();
      barrierDone = true;
    };
    std::thread syncCaller;
    if (syncBarrier) {
      // syncBarrier() blocks its caller until the barrier has run, and the gate is opened further
      // down on this thread, so the call needs a thread of its own.
      syncCaller = std::thread([&] { queue->syncBarrier(barrier); });
    } else {
      queue->asyncBarrier(barrier);
    }
    queue->async([&] {
      laterReadSawBarrier = barrierDone.load();
      laterReadDone = true;
    });
    gate.open();

    ASSERT_TRUE(eventually([&] { return laterReadDone.load(); }));
    if (syncCaller.joinable()) syncCaller.join();
    EXPECT_TRUE(firstReadDone) << syncBarrier;
    EXPECT_EQ(readsDuringBarrier.load(), 0) << syncBarrier;
    // Only the async barrier is known to be queued before the later read.
    if (!syncBarrier) {
      EXPECT_TRUE(laterReadSawBarrier);
    }
  }
}

TEST(DispatchQueue, IsCurrentFollowsTheBlocksTheThreadIsRunningThroughNestedSync) {
  auto outer = DispatchQueue::createSerial("com.zelvo.test.outer");
  auto inner = DispatchQueue::createConcurrent("com.zelvo.test.inner");
  // Each flag starts at the opposite of its expected value, so a block that never ran fails the
  // test too.
  bool outerInOuter = false, innerInOuter = true, outerInInner = false, innerInInner = false;
  outer->sync([] {});
  outer->async([&] {
    outerInOuter = outer->isCurrent();
    innerInOuter = inner->isCurrent();
    // sync() runs the block on this same thread, which is still inside the outer block, so both
    // queues count as current.
    inner->sync([&] {
      outerInInner = outer->isCurrent();
      innerInInner = inner->isCurrent();
    });
  });
  outer->sync([] {});

  EXPECT_TRUE(outerInOuter);
  EXPECT_FALSE(innerInOuter);
  EXPECT_TRUE(outerInInner);
  EXPECT_TRUE(innerInInner);
  EXPECT_FALSE(outer->isCurrent());
  EXPECT_FALSE(inner->isCurrent());
}

// How the blocked blocks wait, and what frees them. Each case is its own test (ctest runs each in
// a fresh process), so no case finds workers left idle by another.
struct BlockedWait {
  const char* name;
  std::function<void()> wait;
  std::function<void()> release;
};

// The parameter is a function that builds the case, so its queue, gate or semaphore is created
// inside the running test and not when the suite is registered.
class BlockedWorkers : public ::testing::TestWithParam<BlockedWait (*)(int blocked)> {};

TEST_P(BlockedWorkers, DoNotStarveTheBlockThatFreesThem) {
  // More blocked blocks than cores: the block that frees them needs a worker of its own.
  const int blocked = static_cast<int>(std::thread::hardware_concurrency()) + 8;
  BlockedWait c = GetParam()(blocked);
  std::atomic<int> done{0};
  for (int i = 0; i < blocked; ++i) {
    DispatchQueue::global()->async([&done, wait = c.wait] {
      wait();
      ++done;
    });
  }
  DispatchQueue::global()->async(c.release);
  EXPECT_TRUE(eventually([&] { return done == blocked; })) << c.name;
}

// Each wait() uses up one signal, so the release has to signal once per blocked block.
BlockedWait semaphoreWait(int blocked) {
  auto semaphore = std::make_shared<platform::DispatchSemaphore>(0);
  return {"semaphore", [semaphore] { semaphore->wait(); },
          [semaphore, blocked] {
            for (int i = 0; i < blocked; ++i) semaphore->signal();
          }};
}

// The first block occupies the serial queue until the gate opens, so each sync() from a global
// worker has to wait behind it.
BlockedWait syncIntoABusyQueue(int) {
  auto busy = DispatchQueue::createSerial("com.zelvo.test.busy");
  auto gate = std::make_shared<Gate>();
  busy->async([gate] { gate->wait(); });
  return {"sync into a busy queue", [busy] { busy->sync([] {}); }, [gate] { gate->open(); }};
}

// Gate waits on a plain condition variable, not on a dispatch call, so the pool gets no notice
// that its worker is blocked.
BlockedWait waitThePoolCannotSee(int) {
  auto unseen = std::make_shared<Gate>();
  return {"a wait the pool cannot see", [unseen] { unseen->wait(); }, [unseen] { unseen->open(); }};
}

// Looked up by position: the names must stay in the order of the Values() list below, with one
// entry per case. The `name` texts of the cases cannot serve here, as gtest does not accept spaces
// in test names.
std::string blockedWaitName(const ::testing::TestParamInfo<BlockedWorkers::ParamType>& info) {
  static const char* const names[] = {"SemaphoreWait", "SyncIntoABusyQueue", "WaitThePoolCannotSee"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(DispatchQueue, BlockedWorkers,
                         ::testing::Values(&semaphoreWait, &syncIntoABusyQueue, &waitThePoolCannotSee),
                         blockedWaitName);

TEST(DispatchQueue, ReleasedQueueStillRunsItsPendingBlocks) {
  auto queue = DispatchQueue::createSerial("com.zelvo.test.released");
  std::weak_ptr<DispatchQueue> weak = queue;
  Gate gate;
  std::atomic<int> ran{0};
  // Holds the queue so that the ten counting blocks are still pending when the test drops its
  // handle.
  queue->async([&] { gate.wait(); });
  for (int i = 0; i < 10; ++i) queue->async([&] { ++ran; });
  queue.reset();
  gate.open();

  EXPECT_TRUE(eventually([&] { return ran == 10; }));
  // The pending work may keep the queue alive only as long as it lasts; after that the queue has
  // to go.
  EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

TEST(DispatchQueueDeathTest, SyncIntoTheSerialQueueRunningTheCallerStopsWithAMessage) {
  // This style runs the statement in a freshly executed process, which matters because earlier
  // tests may have left worker threads in this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto queue = DispatchQueue::createSerial("com.zelvo.test.self");
        queue->sync([&] { queue->sync([] {}); });
      },
      "com.zelvo.test.self.*would deadlock");
}
