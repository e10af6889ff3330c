// The playback stand-ins over real movies made by the fixtures: the item's status and frames for
// item times, the video output's new-frame answers, seeks, steps, host-time starts, periodic
// observers and the end notification, with time on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "support/MovieFixtures.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/URLAsset.h"

namespace {

using platform::URL;
using platform::media::PixelBufferPtr;
using platform::media::Player;
using platform::media::PlayerItem;
using platform::media::PlayerItemStatus;
using platform::media::PlayerItemVideoOutput;
using platform::media::Time;

// The fixture's short movie runs at 25 frames per second, so frame 12 starts at 0.48 s.
Time frameTime(int frame) { return Time::make(frame, 25); }

class PlayerTest : public ::testing::Test {
 protected:
  // The clock is installed before a test creates its player, so that time moves only when a test
  // calls advance.
  void SetUp() override {
    if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
    clock = platform::ManualClock::install();
  }
  // Blocks still waiting on the main queue run while the manual clock is current, and only then is
  // it taken away. Otherwise they would be left for the next test. GoogleTest calls this after a
  // skipped SetUp as well.
  void TearDown() override {
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
  // Each call makes a new item, so players in one test do not share a position.
  std::shared_ptr<PlayerItem> shortItem() { return PlayerItem::create(URL::fileURL(movies().shortVideo)); }
  void advance(double seconds) { clock->advance(platform::secondsToDuration(seconds)); }

  std::shared_ptr<platform::ManualClock> clock;
};

TEST_F(PlayerTest, AnItemIsReadyAtOnceAndTellsAnObserverOnRegistration) {
  const auto item = shortItem();
  std::vector<PlayerItemStatus> seen;
  // The observer is called during registration. Nothing is drained or advanced before the check,
  // so a status delivered later would fail it.
  item->addStatusObserver([&](PlayerItemStatus s) { seen.push_back(s); });
  EXPECT_EQ(seen, std::vector<PlayerItemStatus>{PlayerItemStatus::ReadyToPlay});
  EXPECT_EQ(item->duration(), Time::make(2, 1));
  EXPECT_FLOAT_EQ(item->nominalFrameRate(), 25);
  EXPECT_EQ(item->currentTime(), Time::zero());
}

TEST_F(PlayerTest, MoviesThatCannotPlayGiveAFailedItem) {
  // One file is no movie at all and the other has no video track. Creating an item still succeeds
  // for both, and the fault shows in its status and error.
  for (const auto& path : {movies().garbage, movies().noVideo}) {
    const auto item = PlayerItem::create(URL::fileURL(path));
    std::vector<PlayerItemStatus> seen;
    item->addStatusObserver([&](PlayerItemStatus s) { seen.push_back(s); });
    EXPECT_EQ(seen, std::vector<PlayerItemStatus>{PlayerItemStatus::Failed}) << path;
    EXPECT_TRUE(item->error());
    Time shown;
    EXPECT_FALSE(item->frameForItemTime(Time::zero(), &shown));
  }
  // A composition without tracks has nothing to play and fails in the same way.
  EXPECT_EQ(PlayerItem::create(platform::media::MutableComposition::create())->status(), PlayerItemStatus::Failed);
}

TEST_F(PlayerTest, AnOutputHandsEachFrameOverOnceAtItsOwnTime) {
  const auto item = shortItem();
  const auto output = PlayerItemVideoOutput::create();
  item->addOutput(output);
  std::set<double> shownTimes;
  // 2 s at 25 frames per second make 50 frames.
  for (int frame = 0; frame < 50; ++frame) {
    // Half a frame later still shows this frame.
    const Time asked = frameTime(frame) + Time::make(1, 50);
    ASSERT_TRUE(output->hasNewPixelBufferForItemTime(asked)) << frame;
    Time shown;
    const PixelBufferPtr buffer = output->copyPixelBufferForItemTime(asked, &shown);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(shown, frameTime(frame));
    EXPECT_EQ(buffer->width(), 64);
    shownTimes.insert(shown.seconds());
    // Copying is what marks a frame as taken. The same question was answered with true just before
    // the copy.
    EXPECT_FALSE(output->hasNewPixelBufferForItemTime(asked)) << frame;
  }
  EXPECT_EQ(shownTimes.size(), 50u);
  // Past the end the last frame stays.
  EXPECT_FALSE(output->hasNewPixelBufferForItemTime(Time::make(5, 1)));
  item->removeOutput(output);
  EXPECT_TRUE(item->outputs().empty());
  // Once removed, the output no longer has an item to take frames from, so even time zero offers
  // nothing new.
  EXPECT_FALSE(output->hasNewPixelBufferForItemTime(Time::zero()));
}

TEST_F(PlayerTest, SeeksFlushTheQueueAndFindTheFrameAtOrBeforeTheTarget) {
  const auto item = shortItem();
  const auto output = PlayerItemVideoOutput::create();
  item->addOutput(output);
  const auto player = Player::create(item);
  Time shown;
  // Takes frame 30, at 1.2 s, first, so that the seek below has to go back behind a frame already
  // handed out.
  ASSERT_TRUE(output->copyPixelBufferForItemTime(frameTime(30), &shown));
  EXPECT_EQ(shown, frameTime(30));
  // Backwards, to a time between two frames.
  std::atomic<bool> finished{false};
  // Both tolerances are zero, so the seek must land exactly on 0.5 s. The current time changes at
  // once, while the completion arrives through the main queue, which is why the test has to run
  // that queue further down.
  player->seekToTime(Time::make(1, 2), Time::zero(), Time::zero(), [&](bool done) { finished = done; });
  EXPECT_EQ(player->currentTime(), Time::make(1, 2));
  const Time asked = output->itemTimeForHostTime(clock->now());
  EXPECT_EQ(asked, Time::make(1, 2));
  // The frame is earlier than the one copied before, yet it counts as new after the seek.
  ASSERT_TRUE(output->hasNewPixelBufferForItemTime(asked));
  ASSERT_TRUE(output->copyPixelBufferForItemTime(asked, &shown));
  // 0.5 s is 12.5 frames in, so the answer is frame 12, the last one that starts at or before the
  // target.
  EXPECT_EQ(shown, frameTime(12));
  EXPECT_TRUE(platform::DispatchQueue::runMainUntil([&] { return finished.load(); }));
  EXPECT_EQ(player->seekCount(), 1u);
  // Steps move by frames; 0 does nothing.
  item->stepByCount(0);
  EXPECT_EQ(item->currentTime(), Time::make(1, 2));
  item->seekTo(frameTime(3));
  // Two frames on from frame 3 is frame 5, at 0.2 s.
  item->stepByCount(2);
  EXPECT_EQ(item->currentTime(), frameTime(5));
  // A step reaching back past the start stops at zero and gives no negative time.
  item->stepByCount(-100);
  EXPECT_EQ(item->currentTime(), Time::zero());
}

TEST_F(PlayerTest, TwoPlayersGivenOneHostTimeStartTogether) {
  const auto a = Player::create(shortItem());
  const auto b = Player::create(shortItem());
  // Lies 100 ms ahead, which leaves room to set up the second player 50 ms after the first.
  const auto start = clock->now() + std::chrono::milliseconds(100);
  a->setRate(1, Time::make(1, 2), start);
  advance(0.05);
  b->setRate(1, Time::make(1, 2), start);
  // The rate is 1 as soon as it is set, but the item time stays at 0.5 s until the host time is
  // reached.
  EXPECT_FLOAT_EQ(a->rate(), 1);
  EXPECT_EQ(a->currentTime(), Time::make(1, 2));
  EXPECT_EQ(b->currentTime(), Time::make(1, 2));
  // Now 200 ms have passed, 100 of them after the start, so both players stand at 0.5 + 0.1 = 0.6
  // s.
  advance(0.15);
  EXPECT_EQ(a->currentTime(), b->currentTime());
  EXPECT_NEAR(a->currentTime().seconds(), 0.6, 1e-6);
  // A host time already past: the item is where it would be by now.
  const auto c = Player::create(shortItem());
  // The start lies 250 ms back and the item began at zero, so the player is at 0.25 s straight
  // away.
  c->setRate(1, Time::zero(), clock->now() - std::chrono::milliseconds(250));
  EXPECT_NEAR(c->currentTime().seconds(), 0.25, 1e-6);
}

TEST_F(PlayerTest, RateObserversHearChangesAndPeriodicObserversFireWhilePlaying) {
  const auto player = Player::create(shortItem());
  std::vector<float> rates;
  player->addRateObserver([&](float r) { rates.push_back(r); });
  std::vector<Time> times;
  // Given a null queue, the calls arrive on the main queue, so each check of times comes after a
  // drain.
  const auto observer = player->addPeriodicTimeObserverForInterval(Time::make(1, 10), nullptr,
                                                                   [&](Time t) { times.push_back(t); });
  ASSERT_TRUE(observer);
  // A whole interval passes with the player paused, and no call may come of it.
  advance(0.1);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(times.empty());  // paused
  player->play();
  advance(0.1);
  platform::DispatchQueue::drainMain();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0].seconds(), 0.1, 1e-6);
  // A token that the player never handed out is refused, and so is the real one when it is removed
  // a second time.
  EXPECT_FALSE(player->removeTimeObserver(std::make_shared<int>(1)));
  EXPECT_TRUE(player->removeTimeObserver(observer));
  EXPECT_FALSE(player->removeTimeObserver(observer));
  // Two more intervals of playing show that a removed observer stays silent.
  advance(0.2);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(times.size(), 1u);
  player->pause();
  // The leading 0 is the rate at registration; play adds the 1 and pause the last 0.
  EXPECT_EQ(rates, (std::vector<float>{0, 1, 0}));
}

TEST_F(PlayerTest, TheEndIsPostedOnceAndThePlayerHoldsThere) {
  const auto item = shortItem();
  const auto player = Player::create(item);
  std::atomic<int> ends{0};
  const auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(platform::media::kPlayerItemDidPlayToEndTimeNotification), item,
      [&](const platform::Notification&) { ++ends; });
  // Starts 0.1 s before the end of the 2 s movie, so advancing by 0.2 s runs past it. The player
  // must then stop at exactly 2 s and not at 2.1.
  player->seekToTime(Time::make(19, 10), Time::zero(), Time::zero(), nullptr);
  player->play();
  advance(0.2);
  // Waits for both effects, the notification and the rate falling to 0, so their order does not
  // matter.
  EXPECT_TRUE(platform::DispatchQueue::runMainUntil([&] { return ends.load() == 1 && player->rate() == 0; }));
  EXPECT_EQ(player->currentTime(), Time::make(2, 1));
  // The notification center outlives this test and the observer refers to a local counter, so it
  // has to be removed before the function ends.
  platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlayerTest, ADisplayLinkTicksAt60HzUntilStopped) {
  const auto link = platform::media::DisplayLink::createWithActiveDisplays();
  EXPECT_DOUBLE_EQ(link->nominalRefreshRate(), 60);
  std::atomic<int> ticks{0};
  platform::media::DisplayTimeStamp last;
  link->setOutputCallback([&](const auto& now, const auto& output) {
    last = output;
    // The output time lies exactly one refresh period after the current one.
    EXPECT_EQ(output.hostTime - now.hostTime, output.videoRefreshPeriod);
    ++ticks;
  });
  EXPECT_FALSE(link->isRunning());
  EXPECT_TRUE(link->start());
  // A second start is refused with false and leaves the link running.
  EXPECT_FALSE(link->start());
  EXPECT_TRUE(link->isRunning());
  // Three periods of 1/60 s and 0.1 ms more, so that rounding the period cannot lose the third
  // tick; a fourth is still far off.
  advance(1.0 / 60 * 3 + 1e-4);
  // An empty synchronous block returns only after the ticks queued before it have run, so the
  // counter is final when it is read.
  link->queue()->sync([] {});
  EXPECT_EQ(ticks.load(), 3);
  link->stop();
  EXPECT_FALSE(link->isRunning());
  // A full second would bring 60 ticks if the link were still running.
  advance(1);
  link->queue()->sync([] {});
  EXPECT_EQ(ticks.load(), 3);
  // Stopping from inside a callback does not wait for itself.
  link->setOutputCallback([&](const auto&, const auto&) {
    ++ticks;
    // The callback runs on the link's own queue, so a stop that waited for running callbacks would
    // wait here for ever.
    link->stop();
  });
  // The link still starts and ticks after a rate of 0 has been set.
  link->setNominalRefreshRate(0);
  EXPECT_TRUE(link->start());
  advance(0.1);
  link->queue()->sync([] {});
  // The count goes from 3 to 4: the first tick stops the link, so the rest of the 0.1 s adds none.
  EXPECT_EQ(ticks.load(), 4);
  EXPECT_FALSE(link->isRunning());
}

}  // namespace
