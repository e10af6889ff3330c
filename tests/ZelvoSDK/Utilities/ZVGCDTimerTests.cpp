/*
 * Drives the timer with a clock that is moved by hand, so hours or milliseconds cost no real
 * waiting. Periods are given in nanoseconds: 5e8 fires after 500 ms. The first three tests count
 * handler runs; the last one checks which queue the handler runs on.
 */
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "ManualClockTest.h"
#include "platform/dispatch/DispatchSemaphore.h"

using namespace std::chrono_literals;

class ZVGCDTimerTest : public ManualClockTest {
 protected:
  int fired_ = 0;
  std::function<void()> count() {
    return [this] { ++fired_; };
  }
};

TEST_F(ZVGCDTimerTest, RunsEveryPeriodAndFollowsResetDelayAndReset) {
  ZVGCDTimer timer;
  EXPECT_FALSE(timer.isRunning());
  timer.start(5e8, count());
  EXPECT_TRUE(timer.isRunning());

  advance(499ms);
  EXPECT_EQ(fired_, 0);
  advance(1ms);
  EXPECT_EQ(fired_, 1);
  advance(500ms);
  EXPECT_EQ(fired_, 2);

  advance(200ms);
  // At this point 200 ms of the period have passed. The old run due in 300 ms is dropped, and the
  // new period also applies to the runs that follow.
  timer.resetDelay(1e9);  // next run a whole new period from now
  advance(999ms);
  EXPECT_EQ(fired_, 2);
  advance(1ms);
  EXPECT_EQ(fired_, 3);
  advance(1s);
  EXPECT_EQ(fired_, 4);

  timer.reset();  // back to the period given to start
  advance(500ms);
  EXPECT_EQ(fired_, 5);
  advance(500ms);
  EXPECT_EQ(fired_, 6);

  timer.stop();
  EXPECT_FALSE(timer.isRunning());
  advance(5s);
  EXPECT_EQ(fired_, 6);
}

TEST_F(ZVGCDTimerTest, ANewStartReplacesTheRunningTimer) {
  ZVGCDTimer timer;
  int first = 0;
  timer.start(1e9, [&] { ++first; });
  timer.start(3e8, count());
  advance(1s);
  EXPECT_EQ(first, 0);
  // One advance of a second covers the runs at 300, 600 and 900 ms, and each of them is delivered.
  EXPECT_EQ(fired_, 3);
}

TEST_F(ZVGCDTimerTest, StoppedWhenDestroyedAndIdleWhenNeverStarted) {
  auto timer = std::make_unique<ZVGCDTimer>();
  timer->start(1e8, count());
  timer = nullptr;
  advance(1s);
  EXPECT_EQ(fired_, 0);

  ZVGCDTimer idle;
  // Before a start these calls have nothing to act on, and resetDelay does not start the timer.
  idle.reset();
  idle.resetDelay(1e8);
  idle.stop();
  EXPECT_FALSE(idle.isRunning());
}

TEST_F(ZVGCDTimerTest, HandlerRunsOnTheTimersQueue) {
  auto queue = platform::DispatchQueue::createSerial("com.zelvo.tests.timer");
  ZVGCDTimer timer(queue);
  std::atomic<bool> onQueue{false};
  // The semaphore uses the system clock because the manual one stands still during the wait, so a
  // timeout measured on it would not expire.
  platform::DispatchSemaphore ran(0, platform::Clock::system());
  timer.start(1e9, [&] {
    onQueue = queue->isCurrent();
    ran.signal();
  });
  clock_->advance(1s);
  ASSERT_TRUE(ran.wait(std::chrono::seconds(10)));
  EXPECT_TRUE(onQueue);
  timer.stop();
  // An empty block on the serial queue waits for a handler still running there, which refers to
  // local variables of this test.
  queue->sync([] {});
}
