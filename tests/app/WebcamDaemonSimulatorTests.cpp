#include "tools/WebcamDaemonSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "AppTestSupport.h"
#include "app/ZelvoWebcamDaemonProxy.h"
#include "platform/net/UDPSocket.h"
#include "tools/CameraHTTPSimulator.h"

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

namespace {

// With a camera to drive, the story's running webcam is the camera SDK's: the daemon connects to
// the simulated camera, starts its webcam, decodes its stream and stops it on pause.
TEST_F(WebcamDaemonSimulatorTest, WithACameraTheRunningWebcamDecodesTheCamerasStream) {
  if (!test_support::SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  test_support::CameraHTTPSimulator camera;
  test_support::SimulatedCameraStream::Settings stream = test_support::SimulatedCameraStream::small();
  // The test's manual clock holds back the keep-alive timer: the camera must not wait for it.
  stream.keepAliveTimeout = std::chrono::minutes(1);
  auto& simulated = camera.enableStream(stream);
  ASSERT_TRUE(simulated.prepare(4));
  WebcamRoad::Options road;
  road.cameraPort = camera.port();
  road.cameraStreamPort = simulated.keepAlivePort();
  {
    auto probe = platform::UDPSocket::open();
    probe->bind("127.0.0.1", 0);
    road.localStreamPort = *probe->localPort();
  }
  simulated.setHostPort(road.localStreamPort);
  WebcamDaemonSimulator::Options options{(folder / "daemon.socket").string(), folder / "notify", 0, 4, true, road};
  daemon = WebcamDaemonSimulator::create(options);
  ASSERT_TRUE(daemon);
  std::mutex mutex;
  std::vector<std::string> lines;
  daemon->setCallObserver([&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  auto saw = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  for (uint64_t state : WebcamDaemonSimulator::kArrivalStory) ASSERT_TRUE(nextSecondShows(state)) << state;
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("webcam started"); }, std::chrono::seconds(10)));
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("1 frames decoded from the camera (320x240"); },
                                                    std::chrono::seconds(10)));
  daemon->setState(6);
  daemon->pauseWebCam();
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("webcam stopped"); }, std::chrono::seconds(10)));
  EXPECT_FALSE(simulated.isStreaming());
  EXPECT_TRUE(saw("connected; webcam resolutions 4 7 12"));
}

}  // namespace
