/*
 * Checks a media clock that runs at a settable rate, and the timers that fire when its time
 * reaches theirs. A manual clock stands in for real time, so the tests decide exactly how much of
 * it passes and never sleep. Timer handlers run on the main queue, which has to be drained after
 * the clock moves before their entries appear in the log. A test creates the timebase first, then
 * attaches timers, then advances.
 */
#include "platform/media/Timebase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/dispatch/ManualClock.h"

using namespace std::chrono_literals;
using platform::DispatchQueue;
using platform::DispatchTimer;
using platform::media::Time;
using platform::media::Timebase;

namespace {

Time seconds(double s) { return Time::makeWithSeconds(s, 1000000); }

class TimebaseTest : public ::testing::Test {
 protected:
  // The manual clock is put in place before the test body creates its timebase, and TearDown takes
  // it out again so that it does not stay current for later tests.
  void SetUp() override { clock = platform::ManualClock::install(); }
  void TearDown() override { platform::Clock::setCurrent(nullptr); }

  // A main-queue timer on the timebase that logs `name` and the timebase's time when it fires.
  std::shared_ptr<DispatchTimer> attach(const std::string& name, Time fireTime) {
    // `timebase` must already exist: it is used below and again by the handler when the timer
    // fires.
    auto timer = DispatchTimer::create(DispatchQueue::main());
    timer->setHandler([this, name] {
      // Five characters are kept, so the number of decimals depends on the time: 10 s gives
      // "10.00" and 3 s gives "3.000".
      log.push_back(name + "@" + std::to_string(timebase->time().seconds()).substr(0, 5));
    });
    timer->resume();
    timebase->addTimerDispatchSource(timer);
    timebase->setTimerDispatchSourceNextFireTime(timer, fireTime);
    timers.push_back(timer);
    return timer;
  }

  // The queue is drained once, after the whole step, so a handler logs the time at the end of the
  // step. Steps that should log an exact fire time have to land on it.
  void advance(std::chrono::nanoseconds delta) {
    clock->advance(delta);
    DispatchQueue::drainMain();
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<Timebase> timebase = nullptr;
  std::vector<std::string> log;
  std::vector<std::shared_ptr<DispatchTimer>> timers;  // the timebase holds its timers weakly
};

}  // namespace

// Each change of rate carries on from the current time: 5 + 2 × 1 = 7, then 7 + 1.5 × 2 = 10, then
// 10 - 4 × 0.5 = 8.
TEST_F(TimebaseTest, TimeRunsAtTheRateFromWhereItWasSet) {
  timebase = Timebase::create();
  EXPECT_EQ(timebase->time(), Time::zero());
  EXPECT_EQ(timebase->rate(), 0);
  timebase->setTime(seconds(5));
  clock->advance(3s);
  EXPECT_EQ(timebase->time(), seconds(5));
  timebase->setRate(1);
  clock->advance(2s);
  EXPECT_EQ(timebase->time(), seconds(7));
  timebase->setRate(2);
  clock->advance(1500ms);
  EXPECT_EQ(timebase->time(), seconds(10));
  timebase->setRate(-0.5);
  clock->advance(4s);
  EXPECT_EQ(timebase->time(), seconds(8));
  timebase->setRate(0);
  clock->advance(10s);
  EXPECT_EQ(timebase->time(), seconds(8));
  // A rate that is not a number and an invalid time are both ignored, so the rate stays 0 and the
  // time stays 8 s.
  timebase->setRate(std::nan(""));
  timebase->setTime(Time::invalid());
  EXPECT_EQ(timebase->rate(), 0);
  EXPECT_EQ(timebase->time(), seconds(8));
}

TEST_F(TimebaseTest, TimersFireWhenTheRunningTimeReachesThemWhateverTheRate) {
  timebase = Timebase::create();
  timebase->setTime(seconds(9));
  attach("ten", seconds(10));
  attach("twelve", seconds(12));
  advance(5s);  // stopped: nothing
  EXPECT_TRUE(log.empty());
  timebase->setRate(2);
  // From 9 s at double rate, 10 s is 500 ms of clock time away; after 499 ms the timebase reads
  // 9.998 s.
  advance(499ms);
  EXPECT_TRUE(log.empty());
  advance(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"ten@10.00"}));
  timebase->setRate(1);
  advance(2s);
  EXPECT_EQ(log, (std::vector<std::string>{"ten@10.00", "twelve@12.00"}));
  // Moves on to 12.5 s, past both fire times, so that running backwards meets 12 s after 500 ms
  // and 10 s after 2 s more.
  advance(500ms);
  // Running backwards reaches them again from above.
  timebase->setRate(-1);
  advance(500ms);
  advance(2s);
  EXPECT_EQ(log, (std::vector<std::string>{"ten@10.00", "twelve@12.00", "twelve@12.00", "ten@10.00"}));
}

TEST_F(TimebaseTest, AJumpOverAFireTimeDoesNotFireItButComingBackDoes) {
  timebase = Timebase::create();
  attach("start", seconds(10));
  attach("end", seconds(12));
  timebase->setRate(1);
  // The timebase still reads 0 here, so the jump to 11 s skips the fire time at 10 s.
  timebase->setTime(seconds(11));  // over the start while running
  advance(500ms);
  EXPECT_TRUE(log.empty());
  timebase->setTime(seconds(13));  // over the end
  advance(2s);
  EXPECT_TRUE(log.empty());
  // A seek back before both: both fire again as the time runs through them.
  timebase->setTime(seconds(9));
  // Steps of one second stop at 10, 11 and 12 s, so both handlers log their exact fire times.
  for (int i = 0; i < 3; ++i) advance(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"start@10.00", "end@12.00"}));
}

TEST_F(TimebaseTest, ReprogrammingRemovingAndCancellingSilenceTheOldFireTime) {
  timebase = Timebase::create();
  timebase->setRate(1);
  auto moved = attach("moved", seconds(2));
  // The new fire time replaces the old one; the timer does not fire at 2 s as well.
  timebase->setTimerDispatchSourceNextFireTime(moved, seconds(3));
  auto removed = attach("removed", seconds(2));
  timebase->removeTimerDispatchSource(removed);
  auto cancelled = attach("cancelled", seconds(2));
  cancelled->cancel();
  // A fire time at or behind the time waits until the time is set back before it.
  auto behind = attach("behind", Time::zero());
  // The moved, cancelled and behind timers count. Cancelling keeps a timer attached, while
  // removing detaches it.
  EXPECT_EQ(timebase->timerCount(), 3u);
  advance(3s);
  advance(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"moved@3.000"}));
  // A timer released by its owner leaves the timebase.
  moved.reset();
  removed.reset();
  cancelled.reset();
  behind.reset();
  // The fixture's list holds a second reference to each timer, so resetting the local pointers
  // alone would not release them.
  timers.clear();
  EXPECT_EQ(timebase->timerCount(), 0u);
}

TEST_F(TimebaseTest, AReleasedTimebaseFiresNothing) {
  timebase = Timebase::create();
  timebase->setRate(1);
  auto timer = attach("late", seconds(1));
  // The timer itself is still alive here. Its handler dereferences `timebase`, which is null from
  // now on, so it must not run.
  timebase.reset();
  advance(2s);
  EXPECT_TRUE(log.empty());
}
