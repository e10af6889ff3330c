/*
 * Checks how DispatchSemaphore counts and how its timed, untimed and zero-length waits end. A
 * timed wait runs on a helper thread against a manual clock, so the test decides when the deadline
 * comes: startTimedWait() returns once the wake is pending, the test advances the clock or
 * signals, and finishWait() joins and hands back the result. The fixture holds one thread and one
 * result, so each start needs its finish before the next.
 */
#include "platform/dispatch/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "DispatchTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"

using namespace std::chrono_literals;
using dispatch_test::eventually;
using platform::DispatchSemaphore;
using platform::ManualClock;

namespace {

class DispatchSemaphoreTest : public dispatch_test::ManualClockTest {
 protected:
  // Starts wait(timeout) on another thread and returns once its wake is on `waitClock`.
  void startTimedWait(DispatchSemaphore& semaphore, ManualClock& waitClock, std::chrono::nanoseconds timeout) {
    const size_t before = waitClock.pendingCount();
    waiter_ = std::thread([&semaphore, timeout, this] { result_ = semaphore.wait(timeout); });
    // Without this an advance could come before wait() has registered its deadline, which would
    // then lie later than the test assumes.
    ASSERT_TRUE(eventually([&] { return waitClock.pendingCount() == before + 1; }));
  }

  std::optional<bool> finishWait() {
    waiter_.join();
    return result_.load();
  }

  std::thread waiter_;
  // Empty while the wait is still going on, then true for a signal or false for a time-out.
  std::atomic<std::optional<bool>> result_{std::nullopt};
};

}  // namespace

TEST_F(DispatchSemaphoreTest, TimedWaitTimesOutWhenItsClockReachesTheDeadline) {
  for (bool ownClock : {false, true}) {
    auto given = std::make_shared<ManualClock>();
    // Without a clock of its own the semaphore has to follow the installed one; the other clock is
    // moved an hour to show that it has no effect.
    DispatchSemaphore semaphore(0, ownClock ? given : nullptr);
    ManualClock& waitClock = ownClock ? *given : *clock;
    ManualClock& otherClock = ownClock ? *clock : *given;
    startTimedWait(semaphore, waitClock, 5s);

    otherClock.advance(1h);
    waitClock.advance(4999ms);
    EXPECT_FALSE(result_.load().has_value()) << ownClock;
    waitClock.advance(1ms);

    EXPECT_EQ(finishWait(), std::optional<bool>(false)) << ownClock;
    EXPECT_EQ(waitClock.pendingCount(), 0u);
    result_ = std::nullopt;
  }
}

TEST_F(DispatchSemaphoreTest, SignalBeforeTheDeadlineEndsTheWaitAndWithdrawsItsWake) {
  DispatchSemaphore semaphore(0);
  startTimedWait(semaphore, *clock, 5s);
  clock->advance(2s);
  semaphore.signal();

  EXPECT_EQ(finishWait(), std::optional<bool>(true));
  EXPECT_EQ(clock->pendingCount(), 0u);
  clock->advance(10s);  // the withdrawn wake must not touch the semaphore
  EXPECT_FALSE(semaphore.wait(0s));
}

TEST_F(DispatchSemaphoreTest, CountsSignalsAgainstItsStartingValue) {
  struct Case {
    long initial;
    int signals;
    int successfulTries;
  };
  // In the last case the first of three signals only lifts the count from -1 to 0, which leaves
  // two for the tries.
  for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 2}, Case{0, 3, 3}, Case{-1, 3, 2}}) {
    DispatchSemaphore semaphore(c.initial);
    for (int i = 0; i < c.signals; ++i) semaphore.signal();
    int successes = 0;
    while (semaphore.wait(0s)) ++successes;
    EXPECT_EQ(successes, c.successfulTries) << c.initial << " + " << c.signals;
  }
  EXPECT_EQ(clock->pendingCount(), 0u);  // a zero time-out never schedules
}

TEST_F(DispatchSemaphoreTest, UntimedWaitReturnsOnASignalFromAnotherThread) {
  DispatchSemaphore semaphore(0);
  std::atomic<bool> signalled{false};
  platform::DispatchQueue::global()->async([&] {
    // Set before the signal, so a wait that returned without one could find it still false.
    signalled = true;
    semaphore.signal();
  });
  semaphore.wait();
  EXPECT_TRUE(signalled);
}
