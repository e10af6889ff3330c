// The playback pieces every player view shares: the chase seek over a pair of real players, the
// readiness of a pair with its bounded rebuilds, the trim trigger on a timebase and the frame pull
// with its output recovery. Time runs on the manual clock; waits only cover the players' own
// seek and decoding threads.
#include <gtest/gtest.h>

#include <atomic>

#include "OmniraKit/Players/ZVPlayerChaseSeek.h"
#include "OmniraKit/Players/ZVPlayerEndTrigger.h"
#include "OmniraKit/Players/ZVPlayerFramePull.h"
#include "OmniraKit/Players/ZVPlayerPairReadiness.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/media/PlayerItem.h"
#include "support/MovieFixtures.h"

namespace {

using platform::URL;
using platform::media::Player;
using platform::media::PlayerItem;
using platform::media::PlayerItemVideoOutput;
using platform::media::Time;

// Each test runs on its own manual clock, so timeouts and timers move only through advance(). The
// seeks and the decoding run on the players' own threads and are waited for with waitFor().
class ZVPlayerPlaybackPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = platform::ManualClock::install(); }
  void TearDown() override {
    // The main queue is emptied while the manual clock is still current, so a block left over by
    // one test neither runs under another clock nor spills into the next test.
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
  // Moves the clock first and drains the main queue second. What the move put on that queue has
  // run on return, so a test can check its counters on the very next line.
  void advance(double seconds) {
    clock->advance(platform::secondsToDuration(seconds));
    platform::DispatchQueue::drainMain();
  }
  // The front/back pair of the fixtures, each in its own player.
  ZVPlayerChaseSeek::Players pair() {
    return {Player::create(PlayerItem::create(URL::fileURL(movies().front))),
            Player::create(PlayerItem::create(URL::fileURL(movies().back)))};
  }
  // Keeps the main queue running until the predicate holds. Callers wrap it in ASSERT_TRUE,
  // because the checks after it mean nothing if the seek never landed.
  static bool waitFor(const std::function<bool()>& predicate) {
    return platform::DispatchQueue::runMainUntil(predicate);
  }

  std::shared_ptr<platform::ManualClock> clock;
};

// ---- Chase seek ----

TEST_F(ZVPlayerPlaybackPiecesTest, ThreeSeeksOnAPairSeekEachPlayerTwiceToTheFirstAndTheLastTarget) {
  if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  const auto players = pair();
  int ends = 0, chasedAgain = 0;
  // The three callbacks are, in order, the source of the players, the end of a whole chase, and
  // the start of another round because the target moved meanwhile.
  const auto seek = ZVPlayerChaseSeek::create({[&] { return players; }, [&] { ++ends; }, [&] { ++chasedAgain; }});
  for (const auto& player : players) player->play();
  // The targets are 0.5 s, 1 s and 1.5 s. The first starts a seek on both players and the next two
  // only move the target while that seek is under way. When it lands, 0.5 differs from 1.5, so one
  // more round goes straight to 1.5 s. The middle target is never sought, which gives two seeks
  // per player, one further chase and one end.
  seek->stopPlayingAndSeekSmoothlyToTime(Time::make(1, 2));
  seek->stopPlayingAndSeekSmoothlyToTime(Time::make(1, 1));
  seek->stopPlayingAndSeekSmoothlyToTime(Time::make(3, 2));
  for (const auto& player : players) EXPECT_FLOAT_EQ(player->rate(), 0) << "every player is paused";
  EXPECT_TRUE(seek->isSeeking());
  ASSERT_TRUE(waitFor([&] { return !seek->isSeeking(); }));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(chasedAgain, 1);
  for (const auto& player : players) {
    EXPECT_EQ(player->seekCount(), 2u);
    EXPECT_EQ(player->currentTime(), Time::make(3, 2));
  }
  // The time reached and chased already ends the seek at once, without a player seek.
  seek->stopPlayingAndSeekSmoothlyToTime(Time::make(3, 2));
  // Checked without waiting: the end has to be reported inside the call itself. The seek count
  // staying at two shows that no player was asked.
  EXPECT_FALSE(seek->isSeeking());
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(players[1]->seekCount(), 2u);
}

TEST_F(ZVPlayerPlaybackPiecesTest, APairWithAnItemNotReadyIsNotSoughtAndKeepsTheTarget) {
  if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  const auto players = pair();
  // With its item gone the second player cannot be ready, while the first still could seek.
  // Seeking only that one would pull the pair apart.
  players[1]->replaceCurrentItemWithPlayerItem(nullptr);
  int ends = 0;
  const auto seek = ZVPlayerChaseSeek::create({[&] { return players; }, [&] { ++ends; }, nullptr});
  seek->stopPlayingAndSeekSmoothlyToTime(Time::make(1, 1));
  EXPECT_FALSE(seek->isSeeking());
  // The target outlives the refused seek. No end is reported below either, since the time asked
  // for has not been reached.
  EXPECT_EQ(seek->chaseTime(), Time::make(1, 1));
  EXPECT_EQ(players[0]->seekCount(), 0u);
  EXPECT_EQ(ends, 0);
}

TEST_F(ZVPlayerPlaybackPiecesTest, ASeekForgottenByResetEndsNothing) {
  if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  const auto players = pair();
  int ends = 0;
  const auto seek = ZVPlayerChaseSeek::create({[&] { return players; }, [&] { ++ends; }, nullptr});
  seek->stopPlayingAndSeekSmoothlyToTime(Time::make(1, 1));
  // The reset comes while the players are still seeking. It makes the chase forget the seek but
  // does not stop the players, which still arrive at 1 s.
  seek->reset();
  EXPECT_FALSE(seek->isSeeking());
  // The wait and the drain let the late completion arrive first. Without them the zero count would
  // hold merely because nothing had been delivered yet.
  ASSERT_TRUE(waitFor([&] { return players[0]->currentTime() == Time::make(1, 1); }));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(ends, 0);
  // Without players a seek ends at once with nothing sought.
  const auto empty = ZVPlayerChaseSeek::create({[] { return ZVPlayerChaseSeek::Players{}; }, [&] { ++ends; }, nullptr});
  // An empty list has no player to wait for, so even an invalid time ends within the call.
  empty->stopPlayingAndSeekSmoothlyToTime(Time::invalid());
  EXPECT_EQ(ends, 1);
}

// ---- Pair readiness ----

struct ReadinessRecord {
  // Counts how often each callback ran, so that a second report shows up as well as a lacking one.
  int ready = 0, rebuilds = 0, failed = 0;
};

TEST_F(ZVPlayerPlaybackPiecesTest, APairReadyWithinHalfASecondIsReadyOnce) {
  ReadinessRecord seen;
  const auto readiness = ZVPlayerPairReadiness::create(
      {[&] { ++seen.ready; }, [&] { ++seen.rebuilds; }, [&] { ++seen.failed; }});
  readiness->restart(2);
  // The first report of a pair starts the timeout; the other member then has half a second to
  // follow.
  readiness->memberReady(0);
  EXPECT_TRUE(readiness->timeoutPending());
  // 0.49 s lies just inside the limit of 0.5 s, so the second report still comes in time.
  advance(0.49);
  readiness->memberReady(1);
  EXPECT_EQ(seen.ready, 1);
  EXPECT_FALSE(readiness->timeoutPending());
  // Well past the old deadline: a timeout that was left running would count a rebuild here.
  advance(1);
  EXPECT_EQ(seen.rebuilds, 0);
  EXPECT_EQ(seen.failed, 0);
  // One player is ready on its own report.
  readiness->restart(1);
  // With one member the first report is also the last, so ready is called at once and no timeout
  // is left pending.
  readiness->memberReady(0);
  EXPECT_EQ(seen.ready, 2);
  EXPECT_FALSE(readiness->timeoutPending());
}

TEST_F(ZVPlayerPlaybackPiecesTest, APairWhoseSecondNeverComesIsRebuiltABoundedNumberOfTimesThenFails) {
  ReadinessRecord seen;
  // Declared before it is created because the rebuild callback captures it by reference and calls
  // back into it. That callback first runs from a timeout, when the variable has long been set.
  std::shared_ptr<ZVPlayerPairReadiness> readiness;
  readiness = ZVPlayerPairReadiness::create({[&] { ++seen.ready; },
                                             [&] {
                                               // The callback uses reset() and not restart(). The
                                               // count of rebuilds has to survive it, or the bound
                                               // checked below would never be reached.
                                               ++seen.rebuilds;
                                               // The rebuilt pair starts from nothing; its front
                                               // reports at once again.
                                               readiness->reset(2);
                                               // The front's earlier report belongs to the players
                                               // thrown away, so it must not count for the rebuilt
                                               // pair.
                                               EXPECT_FALSE(readiness->isMemberReady(0));
                                               readiness->memberReady(0);
                                             },
                                             [&] { ++seen.failed; }});
  readiness->restart(2);
  readiness->memberReady(0);
  // The front's report started the timeout at 0. After 0.49 s nothing has happened, and the next
  // 0.01 s reaches the limit of 0.5 s exactly, which is enough to fire.
  advance(0.49);
  EXPECT_EQ(seen.rebuilds, 0);
  advance(0.01);
  EXPECT_EQ(seen.rebuilds, 1);
  EXPECT_EQ(readiness->rebuilds(), 1);
  // One rebuild is spent already. Each half second lets one more timeout run out, and the callback
  // starts the next by reporting the front again, until the bound is reached and the failure is
  // reported instead of a rebuild.
  for (int i = 0; i < 10; ++i) advance(0.5);
  EXPECT_EQ(seen.rebuilds, ZVPlayerPairReadiness::kMaxRebuilds);
  EXPECT_EQ(seen.failed, 1);
  EXPECT_EQ(seen.ready, 0);
  EXPECT_FALSE(readiness->timeoutPending());
  // A pair that gets ready after rebuilds starts the next movie's count from zero.
  readiness->reset(2);
  readiness->memberReady(0);
  readiness->memberReady(1);
  EXPECT_EQ(seen.ready, 1);
  EXPECT_EQ(readiness->rebuilds(), 0);
}

TEST_F(ZVPlayerPlaybackPiecesTest, ACancelledTimeOutRebuildsNothing) {
  ReadinessRecord seen;
  const auto readiness = ZVPlayerPairReadiness::create(
      {[&] { ++seen.ready; }, [&] { ++seen.rebuilds; }, [&] { ++seen.failed; }});
  readiness->restart(2);
  readiness->memberReady(1);
  // One report out of two is the state in which the timeout runs. The two seconds that follow are
  // four times the limit, so only the cancelling keeps the rebuilds at zero.
  readiness->cancel();
  advance(2);
  EXPECT_EQ(seen.rebuilds, 0);
  // The pair has members 0 and 1. An index beyond them is ignored and must not start a timeout.
  readiness->memberReady(5);  // no such member
  EXPECT_FALSE(readiness->timeoutPending());
}

// ---- Trim trigger ----

TEST_F(ZVPlayerPlaybackPiecesTest, TheTriggerFiresOnceAtItsTimeAndANewTimeReplacesIt) {
  const auto timebase = platform::media::Timebase::create();
  ZVPlayerEndTrigger trigger;
  std::vector<Time> fired;
  // Set for 0.3 s and then at once for 0.6 s. The second call has to take the first timer off the
  // timebase, hence the count of one.
  trigger.update(timebase, Time::make(3, 10), [&](Time t) { fired.push_back(t); });
  trigger.update(timebase, Time::make(6, 10), [&](Time t) { fired.push_back(t); });
  EXPECT_EQ(timebase->timerCount(), 1u);
  // The timebase starts to follow the clock here. 0.5 s is past the replaced time of 0.3 s but
  // short of 0.6 s, so a leftover first timer would show up as an early firing.
  timebase->setRate(1);
  advance(0.5);
  EXPECT_TRUE(fired.empty());
  // The timebase is now at 0.65 s. The callback is given the time it was set for, 0.6 s, not the
  // time at which it ran.
  advance(0.15);
  EXPECT_EQ(fired, std::vector<Time>{Time::make(6, 10)});
  trigger.clear(timebase);
  // Clearing has to empty both sides: the timer held by the trigger and the one registered with
  // the timebase.
  EXPECT_FALSE(trigger.timer());
  EXPECT_EQ(timebase->timerCount(), 0u);
  // Without a timebase nothing is set and nothing is cleared.
  trigger.update(nullptr, Time::make(1, 1), [&](Time t) { fired.push_back(t); });
  EXPECT_FALSE(trigger.timer());
  trigger.update(timebase, Time::make(1, 1), [&](Time t) { fired.push_back(t); });
  trigger.clear(nullptr);
  EXPECT_TRUE(trigger.timer());
}

// ---- Frame pull ----

TEST_F(ZVPlayerPlaybackPiecesTest, APairIsPulledOnlyWhenBothHaveTheFrameAndASilentOneIsRecovered) {
  if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  const auto players = pair();
  ZVPlayerFramePull::Outputs outputs{PlayerItemVideoOutput::create(), PlayerItemVideoOutput::create()};
  players[0]->currentItem()->addOutput(outputs[0]);  // the back output is attached to nothing
  ZVPlayerFramePull pull;
  std::vector<size_t> recreated;
  // Does what a player view does on recovery: it puts a new output in the slot named and attaches
  // it to the same player's item. The next pull is handed the changed pair.
  const auto recreate = [&](size_t index) {
    recreated.push_back(index);
    outputs[index] = PlayerItemVideoOutput::create();
    players[index]->currentItem()->addOutput(outputs[index]);
  };
  // The same stamp serves all the pulls and the players are not playing, so the only thing that
  // changes between pulls is the outputs.
  const platform::media::DisplayTimeStamp now{clock->now(), std::chrono::milliseconds(16)};
  // Starts at 1 to make one pull fewer than the limit, so the counter stands just below it and
  // nothing has been remade.
  for (int i = 1; i < ZVPlayerFramePull::kRecoveryTicks; ++i) EXPECT_FALSE(pull.pull(outputs, now, nullptr, recreate));
  EXPECT_EQ(pull.failedCounter(), ZVPlayerFramePull::kRecoveryTicks - 1);
  EXPECT_TRUE(recreated.empty());
  // This miss reaches the limit. The pull still returns no frame, since a remade output can
  // deliver at the next pull at the earliest, and the counter starts again from zero.
  EXPECT_FALSE(pull.pull(outputs, now, nullptr, recreate));
  // Only the output that had nothing is remade.
  EXPECT_EQ(recreated, std::vector<size_t>{1});
  EXPECT_EQ(pull.failedCounter(), 0);
  Time read = Time::invalid();
  // The front output was asked on every failed pull and was not remade, yet its frame is still
  // there: a pull takes nothing until both outputs have something.
  const auto frame = pull.pull(outputs, now, &read, recreate);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(pull.outputsWorking());
  ASSERT_EQ(frame->buffers->size(), 2u);
  EXPECT_EQ(read, Time::zero());
  EXPECT_EQ(frame->sampleTime, Time::zero());
  // Nothing new once delivered: misses are no longer counted.
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(pull.pull(outputs, now, nullptr, recreate));
  // A paused pair has nothing new to show, which is no failure. Counting it would remake working
  // outputs during every pause.
  EXPECT_EQ(pull.failedCounter(), 0);
  EXPECT_EQ(recreated.size(), 1u);
  pull.reset();
  EXPECT_FALSE(pull.outputsWorking());
}

}  // namespace
