/*
 * Checks how a fixed-size pool lends blocks, takes them back and waits when none is left. The
 * tests take blocks with nextBuffer, return them with releaseBuffer, and read the effect from the
 * identifiers and in-flight marks that follow. The wait runs on the base fixture's manual clock,
 * so a call expected to find no block goes through takeWaiting; made directly on the test thread,
 * it would leave nobody to move the clock.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBufferPool.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ZelvoSDK/Utilities/ManualClockTest.h"

namespace {

class ZVBlockBufferPoolTest : public ManualClockTest {
 protected:
  // Takes a block on another thread; when none is free, moves the clock past the wait.
  ZVBlockBufferPtr takeWaiting(ZVBlockBufferPool& pool) {
    auto taken = std::async(std::launch::async, [&] { return pool.nextBuffer(); });
    while (taken.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      // Time moves only once a wait is registered; an earlier advance would make the measured time
      // longer than one timeout.
      if (clock_->pendingCount() > 0) clock_->advance(ZVBlockBufferPool::kWaitTimeout);
    }
    return taken.get();
  }
};

TEST_F(ZVBlockBufferPoolTest, HandsOutBlocksInIdentifierOrderAndWaitsWhenNoneIsFree) {
  ZVBlockBufferPool pool(3, 1328);
  // The pool lists no blocks before the first nextBuffer call.
  EXPECT_TRUE(pool.outputBuffers().empty());
  std::vector<ZVBlockBufferPtr> taken;
  for (int i = 0; i < 3; ++i) taken.push_back(pool.nextBuffer());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(taken[i]);
    EXPECT_EQ(taken[i]->identifier(), i);
    EXPECT_TRUE(taken[i]->isInFlight());
    // 1328 bytes round up to one page of 4096.
    EXPECT_EQ(taken[i]->capacity(), 4096u);
  }
  const auto before = clock_->now();
  EXPECT_FALSE(takeWaiting(pool));
  EXPECT_EQ(clock_->now() - before, ZVBlockBufferPool::kWaitTimeout);
  pool.releaseBuffer(taken[1]);
  // Blocks 0 and 2 are still out, so only block 1 can come back.
  EXPECT_EQ(pool.nextBuffer(), taken[1]);
}

TEST_F(ZVBlockBufferPoolTest, ASecondReleaseOfOneBlockDoesNotRaiseTheCount) {
  ZVBlockBufferPool pool(3, 1328);
  const ZVBlockBufferPtr first = pool.nextBuffer();
  pool.releaseBuffer(first);
  pool.releaseBuffer(first);
  EXPECT_EQ(pool.nextBuffer()->identifier(), 0);
  EXPECT_EQ(pool.nextBuffer()->identifier(), 1);
  EXPECT_EQ(pool.nextBuffer()->identifier(), 2);
  // Had the second release counted, this fourth take would not have to time out.
  EXPECT_FALSE(takeWaiting(pool));
}

TEST_F(ZVBlockBufferPoolTest, AHandedOutBlockIsZeroAgain) {
  ZVBlockBufferPool pool(1, 1328);
  ZVBlockBufferPtr block = pool.nextBuffer();
  const uint8_t bytes[] = {1, 2, 3};
  block->write(bytes, 3);
  pool.releaseBuffer(block);
  block = pool.nextBuffer();
  EXPECT_EQ(block->length(), 0u);
  EXPECT_EQ(block->bytes()[0], 0);
}

TEST_F(ZVBlockBufferPoolTest, ResetFreesEveryBlock) {
  ZVBlockBufferPool pool(3, 1328);
  pool.nextBuffer();
  pool.nextBuffer();
  pool.reset();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.nextBuffer()) << i;
  EXPECT_EQ(clock_->pendingCount(), 0u);  // none of them waited
}

TEST_F(ZVBlockBufferPoolTest, ABlockOfAnotherPoolIsNotTakenBack) {
  ZVBlockBufferPool pool(1, 1328);
  ZVBlockBufferPool other(1, 1328);
  const ZVBlockBufferPtr mine = pool.nextBuffer();
  const ZVBlockBufferPtr theirs = other.nextBuffer();
  pool.releaseBuffer(theirs);
  pool.releaseBuffer(nullptr);
  EXPECT_TRUE(theirs->isInFlight());
  EXPECT_FALSE(takeWaiting(pool));
}

}  // namespace
