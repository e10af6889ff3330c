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

  // Starts the daemon, with the story and `preferredResolution`, driving `camera`: the camera's
  // stream goes to a free local port. The daemon's call lines are kept for saw().
  void startDaemonDriving(const test_support::CameraHTTPSimulator& camera, test_support::SimulatedCameraStream& stream,
                          uint64_t preferredResolution) {
    WebcamRoad::Options road;
    road.cameraPort = camera.port();
    road.cameraStreamPort = stream.keepAlivePort();
    {
      auto probe = platform::UDPSocket::open();
      probe->bind("127.0.0.1", 0);
      road.localStreamPort = *probe->localPort();
    }
    stream.setHostPort(road.localStreamPort);
    WebcamDaemonSimulator::Options options{(folder / "daemon.socket").string(), folder / "notify", 0,
                                           preferredResolution, true, road};
    daemon = WebcamDaemonSimulator::create(options);
    if (!daemon) return;
    daemon->setCallObserver([this](const std::string& line) {
      std::lock_guard lock(linesMutex);
      lines.push_back(line);
    });
  }
  // Whether one of the daemon's call lines so far holds `text`.
  bool saw(const std::string& text) {
    std::lock_guard lock(linesMutex);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  void forgetLines() {
    std::lock_guard lock(linesMutex);
    lines.clear();
  }

  platform::testing::TestFolder folder;
  std::shared_ptr<platform::ManualClock> clock;
  std::mutex linesMutex;
  std::vector<std::string> lines;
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

// A long run keeps the last calls and counts all of them, instead of keeping every one.
TEST_F(WebcamDaemonSimulatorTest, CallsAreCountedAndOnlyTheLastOnesKept) {
  WebcamDaemonSimulator::Options options{(folder / "daemon.socket").string(), folder / "notify", 0, 0, false};
  daemon = WebcamDaemonSimulator::create(options);
  ASSERT_TRUE(daemon);
  auto connection = platform::XPCConnection::create({options.socketPath, ::getuid()});
  connection->setRemoteObjectInterface(ZelvoWebcamDaemonProtocol::xpcInterface());
  connection->resume();
  ZelvoWebcamDaemonProxy proxy(connection);
  const size_t sent = WebcamDaemonSimulator::kRecordedCalls + 100;
  for (size_t i = 0; i < sent; ++i) proxy.setFOV(i);
  ASSERT_TRUE(daemon->waitForCalls(sent, std::chrono::seconds(30)));
  EXPECT_EQ(daemon->callCount(), sent);
  const auto calls = daemon->calls();
  ASSERT_EQ(calls.size(), WebcamDaemonSimulator::kRecordedCalls);
  ASSERT_EQ(calls.front().arguments.size(), 1u);
  EXPECT_EQ(calls.front().arguments[0].toInt64(), 100);
  ASSERT_EQ(calls.back().arguments.size(), 1u);
  EXPECT_EQ(calls.back().arguments[0].toInt64(), static_cast<int64_t>(sent - 1));
  EXPECT_EQ(daemon->lens(), sent - 1);
  daemon->clearCalls();
  EXPECT_EQ(daemon->callCount(), 0u);
  EXPECT_TRUE(daemon->calls().empty());
  connection->invalidate();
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
  startDaemonDriving(camera, simulated, 4);
  ASSERT_TRUE(daemon);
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

// With the program's "Sobel" effect on, every decoded frame goes on to the renderer, which
// delivers one rendered frame per tick of its 1/30-second timer: the stream's rate.
TEST_F(WebcamDaemonSimulatorTest, WithTheEffectOnTheDecodedFramesAreRenderedAtTheStreamsRate) {
  if (!test_support::SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  test_support::CameraHTTPSimulator camera;
  test_support::SimulatedCameraStream::Settings stream = test_support::SimulatedCameraStream::small();
  stream.keepAliveTimeout = std::chrono::minutes(1);
  auto& simulated = camera.enableStream(stream);
  ASSERT_TRUE(simulated.prepare(4));
  startDaemonDriving(camera, simulated, 4);
  ASSERT_TRUE(daemon);
  daemon->enableRenderer(true);
  for (uint64_t state : WebcamDaemonSimulator::kArrivalStory) ASSERT_TRUE(nextSecondShows(state)) << state;
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("1 frames decoded from the camera (320x240"); },
                                                    std::chrono::seconds(10)));
  EXPECT_TRUE(saw("the Sobel effect is on"));
  // Each tick renders the newest frame, or the last one again.
  for (int tick = 0; tick < 3; ++tick) clock->advance(std::chrono::milliseconds(34));
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil(
      [&] { return saw("1 frames rendered with the Sobel effect (320x240)"); }, std::chrono::seconds(10)));
  daemon->enableRenderer(false);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("the Sobel effect is off after"); },
                                                    std::chrono::seconds(10)));
  daemon->setState(6);
  daemon->pauseWebCam();
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("webcam stopped"); }, std::chrono::seconds(10)));
}

}  // namespace

namespace {

// The program's choice (0: 1080 lines, 1: 720, 2: 480) becomes one of the codes the camera offers.
TEST(WebcamRoadTest, TheResolutionChoiceBecomesAWindowSizeTheCameraOffers) {
  struct Case {
    uint64_t choice;
    std::vector<int64_t> offered;
    uint64_t code;
  };
  const std::vector<Case> cases = {
      {0, {4, 7, 12}, 12}, {1, {4, 7, 12}, 7}, {2, {4, 7, 12}, 4},
      {0, {4, 7}, 7},      {2, {7, 12}, 7},    {1, {4, 12}, 4},  // nearest; the smaller of two as near
      {3, {7, 12}, 7},     {2, {99, 12}, 12},  {2, {99}, 99},    // no choice or no known code: the first
      {1, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebcamRoad::windowSizeFor(c.choice, c.offered), c.code)
        << c.choice << " of " << ::testing::PrintToString(c.offered);
  }
}

// Preferences' 480 and Relaunch: the daemon comes back and the camera's stream has 480 lines.
TEST_F(WebcamDaemonSimulatorTest, AfterChoosing480AndARelaunchTheStreamHas480Lines) {
  if (!test_support::SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  test_support::CameraHTTPSimulator camera;
  test_support::SimulatedCameraStream::Settings stream = test_support::SimulatedCameraStream::small();
  stream.frameSizeOverride.reset();  // the sizes the camera streams for each window size
  stream.keepAliveTimeout = std::chrono::minutes(1);
  auto& simulated = camera.enableStream(stream);
  startDaemonDriving(camera, simulated, 1);
  ASSERT_TRUE(daemon);
  for (uint64_t state : WebcamDaemonSimulator::kArrivalStory) ASSERT_TRUE(nextSecondShows(state)) << state;
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("frames decoded from the camera (1280x720"); },
                                                    std::chrono::seconds(20)));

  daemon->setPreferedResolution(2);
  daemon->killDaemon();
  forgetLines();
  for (uint64_t state : WebcamDaemonSimulator::kArrivalStory) ASSERT_TRUE(nextSecondShows(state)) << state;
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return saw("frames decoded from the camera (848x480"); },
                                                    std::chrono::seconds(20)));
  EXPECT_TRUE(saw("starting the webcam at window size 4 for the preferred resolution 2"));
}

}  // namespace
