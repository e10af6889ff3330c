#include "tools/WebcamDaemonSimulator.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/ZelvoWebcamDaemonProxy.h"

using namespace app_test;

namespace {

class WebcamDaemonSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = platform::ManualClock::install(); }
  void TearDown() override {
    daemon.reset();
    platform::Clock::setCurrent(nullptr);
  }
  // Advances the story by one of its seconds and waits until the state is `state`.
  bool nextSecondShows(uint64_t state) {
    clock->advance(std::chrono::seconds(1));
    return waitFor([&] { return daemon->state() == state; });
  }

  platform::testing::TestFolder folder;
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<WebcamDaemonSimulator> daemon;
};

// The demo's camera arrives after the start and again after every kill, so that Reset Backend
// and Relaunch can be tried end to end.
TEST_F(WebcamDaemonSimulatorTest, TheCameraArrivesAgainAfterEveryKill) {
  WebcamDaemonSimulator::Options options{(folder / "daemon.socket").string(), folder / "notify", 0, 0, true};
  daemon = WebcamDaemonSimulator::create(options);
  ASSERT_TRUE(daemon);
  EXPECT_EQ(daemon->state(), 0u);
  for (uint64_t state : WebcamDaemonSimulator::kArrivalStory) ASSERT_TRUE(nextSecondShows(state)) << state;

  // Killed halfway through a second telling: the rest of that telling is dropped.
  daemon->killDaemon();
  EXPECT_EQ(daemon->state(), 0u);
  ASSERT_TRUE(nextSecondShows(1));
  ASSERT_TRUE(nextSecondShows(2));
  daemon->killDaemon();
  EXPECT_EQ(daemon->state(), 0u);
  for (uint64_t state : WebcamDaemonSimulator::kArrivalStory) ASSERT_TRUE(nextSecondShows(state)) << state;
  clock->advance(std::chrono::seconds(10));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(daemon->state(), 6u);
}

TEST_F(WebcamDaemonSimulatorTest, WithoutTheStoryAKillComesBackWithTheFirstState) {
  WebcamDaemonSimulator::Options options{(folder / "daemon.socket").string(), folder / "notify", 3, 0, false};
  daemon = WebcamDaemonSimulator::create(options);
  ASSERT_TRUE(daemon);
  daemon->setState(6);
  daemon->killDaemon();
  clock->advance(std::chrono::seconds(10));
  EXPECT_EQ(daemon->state(), 3u);
}

}  // namespace
