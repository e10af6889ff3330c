/*
 * Drives DispatchTimer and asyncAfter() with a manual clock, so firing times are exact. step()
 * advances the clock, which queues the firings that fell due, and then passes an empty sync()
 * through the serial queue so that they have run before a test reads its counts. Tests that need a
 * firing queued but not yet run call clock->advance() themselves. clock->pendingCount() shows
 * whether a wake is still registered.
 */
#include "platform/dispatch/DispatchTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "DispatchTestSupport.h"

using namespace std::chrono_literals;
using dispatch_test::EventLog;
using dispatch_test::Gate;
using platform::DispatchQueue;
using platform::DispatchTimer;

namespace {

class DispatchTimerTest : public dispatch_test::ManualClockTest {
 protected:
  // Advances the clock and lets the queue run what fell due.
  void step(std::chrono::nanoseconds delta) {
    clock->advance(delta);
    queue->sync([] {});
  }

  // A timer on `queue` that counts its firings in `fired`; running unless told otherwise.
  std::shared_ptr<DispatchTimer> counting(std::chrono::nanoseconds start, std::chrono::nanoseconds interval,
                                          bool resume = true) {
    auto timer = DispatchTimer::create(queue);
    timer->setHandler([this] { ++fired; });
    timer->schedule(start, interval);
    if (resume) timer->resume();
    return timer;
  }

  // counting() reads this member when it is called, so a test that wants another queue has to
  // replace it first.
  platform::DispatchQueuePtr queue = DispatchQueue::createSerial("com.zelvo.test.timers");
  std::atomic<int> fired{0};
};

}  // namespace

TEST_F(DispatchTimerTest, AsyncAfterAndTimersFireAtTheirTicksInOrder) {
  EventLog log;
  auto tick = DispatchTimer::create(queue);
  tick->setHandler([&] { log.add("tick"); });
  tick->schedule(1s, 1s);
  tick->resume();
  auto once = DispatchTimer::create(queue);
  once->setHandler([&] { log.add("once"); });
  // An interval of zero makes the timer one-shot: it fires at 1.5 s and not again.
  once->schedule(1500ms, 0s);
  once->resume();
  queue->asyncAfter(2.5, [&] { log.add("after 2.5"); });
  queue->asyncAfter(1s, [&] { log.add("after 1"); });

  // Each mark is logged after its step, so the entries just before "|1.0" ran at 1 s. Two are due
  // at that moment, and the tick, scheduled first, is expected first.
  for (const char* mark : {"|0.5", "|1.0", "|1.5", "|2.0", "|2.5", "|3.0"}) {
    step(500ms);
    log.add(mark);
  }

  EXPECT_EQ(log.events(), (std::vector<std::string>{"|0.5", "tick", "after 1", "|1.0", "once", "|1.5", "tick",
                                                    "|2.0", "after 2.5", "|2.5", "tick", "|3.0"}));
}

TEST_F(DispatchTimerTest, OneLongAdvanceFiresEveryTickItCovers) {
  auto timer = counting(1s, 1s);
  step(5s);
  EXPECT_EQ(fired, 5);
  // Stops at 5.999 s, just short of the sixth tick.
  step(999ms);
  EXPECT_EQ(fired, 5);
  step(1ms);
  EXPECT_EQ(fired, 6);
}

TEST_F(DispatchTimerTest, SchedulingAgainReplacesThePendingProgramme) {
  auto timer = counting(1s, 1s);
  step(2s);
  ASSERT_EQ(fired, 2);

  timer->schedule(3s, 0s);  // now one-shot, three seconds from now
  // Moves from 2 s to 4 s, past the old ticks at 3 s and 4 s; the new deadline is 5 s.
  step(2s);
  EXPECT_EQ(fired, 2);
  step(1s);
  EXPECT_EQ(fired, 3);
  step(10s);
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(clock->pendingCount(), 0u);

  // The clock stands at 15 s, so this fires at 15.5 s and 17.5 s and takes the count from 3 to 5.
  timer->schedule(500ms, 2s);  // a spent one-shot can be programmed again
  step(500ms);
  step(2s);
  EXPECT_EQ(fired, 5);
}

TEST_F(DispatchTimerTest, NothingFiresUntilResumedAndMissedTicksCollapseIntoOne) {
  auto timer = counting(1s, 1s, false);
  step(5s);
  EXPECT_EQ(fired, 0);

  timer->resume();
  // The ticks of seconds 1 to 5 were missed and count as one firing. The zero step moves no time
  // and only lets the queue run it.
  step(0s);
  EXPECT_EQ(fired, 1);
  step(999ms);
  EXPECT_EQ(fired, 1);  // the grid stays: next tick at 6 s
  step(1ms);
  EXPECT_EQ(fired, 2);
}

TEST_F(DispatchTimerTest, CancelStopsFiringAndReleasesTheHandler) {
  auto captured = std::make_shared<int>(0);
  auto timer = DispatchTimer::create(queue);
  timer->setHandler([captured] { ++*captured; });
  timer->schedule(1s, 1s);
  timer->resume();
  step(2s);
  ASSERT_EQ(*captured, 2);

  timer->cancel();
  step(5s);
  EXPECT_EQ(*captured, 2);
  EXPECT_TRUE(timer->isCancelled());
  // Only the test's own pointer is left, so the cancel destroyed the handler together with its
  // capture.
  EXPECT_EQ(captured.use_count(), 1);
  EXPECT_EQ(clock->pendingCount(), 0u);
  timer->schedule(1s, 1s);  // a cancelled timer stays cancelled
  EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(DispatchTimerTest, FiringAlreadyQueuedDoesNotRunAfterCancel) {
  auto timer = counting(1s, 0s);
  Gate gate;
  queue->async([&] { gate.wait(); });
  clock->advance(1s);  // the firing waits behind the held queue
  // The clock has already handed the firing over, so withdrawing the wake would not stop it; the
  // cancel has to take effect when the queued block runs.
  timer->cancel();
  gate.open();
  queue->sync([] {});
  EXPECT_EQ(fired, 0);
}

TEST_F(DispatchTimerTest, ReleasedTimerStopsFiring) {
  auto timer = counting(1s, 1s);
  step(1s);
  ASSERT_EQ(fired, 1);
  timer.reset();
  // Checked without a step: the release itself withdraws the wake.
  EXPECT_EQ(clock->pendingCount(), 0u);
  step(5s);
  EXPECT_EQ(fired, 1);
}

TEST_F(DispatchTimerTest, AsyncAfterWithoutDelayRunsWithoutTheClock) {
  std::atomic<int> ran{0};
  queue->asyncAfter(0s, [&] { ++ran; });
  // A negative delay counts as none.
  queue->asyncAfter(-1.0, [&] { ++ran; });
  queue->sync([] {});
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(DispatchTimerTest, AsyncAfterKeepsAReleasedQueueUntilItRuns) {
  std::atomic<bool> ran{false};
  std::weak_ptr<platform::DispatchQueue> weak = queue;
  queue->asyncAfter(1s, [&] { ran = true; });
  // Drops the fixture's reference, the last one the test holds, so only the pending call keeps the
  // queue alive.
  queue.reset();
  EXPECT_FALSE(weak.expired());
  clock->advance(1s);
  EXPECT_TRUE(dispatch_test::eventually([&] { return ran.load() && weak.expired(); }));
}

TEST_F(DispatchTimerTest, TimerOnTheMainQueueRunsWhenTheMainLoopDrains) {
  queue = DispatchQueue::main();
  auto timer = counting(300ms, 300ms);
  // Covers the ticks at 300, 600 and 900 ms. step() would not do here, since sync() on the main
  // thread runs its block inline and leaves the queued firings waiting.
  clock->advance(900ms);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(DispatchQueue::drainMain(), 3u);
  EXPECT_EQ(fired, 3);
}

TEST_F(DispatchTimerTest, FarDeadlinesNeverFire) {
  auto neverStarts = counting(platform::Clock::Duration::max(), 1s);
  auto firesOnce = counting(1s, platform::Clock::Duration::max());
  queue->asyncAfter(INFINITY, [this] { ++fired; });
  queue->asyncAfter(1e300, [this] { ++fired; });
  step(1000h);
  EXPECT_EQ(fired, 1);
  // Still pending are the timer that never starts, the second tick of the other one and both
  // delayed blocks; none of these deadlines may wrap round into the past.
  EXPECT_EQ(clock->pendingCount(), 4u);
}
