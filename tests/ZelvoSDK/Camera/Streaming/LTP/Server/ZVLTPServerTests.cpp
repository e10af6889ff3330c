/*
 * Tests the server that starts and stops a camera's live stream and keeps it alive. A start goes
 * to a command processor, scripted here; a refusal is tried again after a second, up to four
 * attempts, and an accepted start begins sending a datagram every 2.5 seconds. A stop ends the
 * datagrams and overtakes a start still under way. Timers run on a manual clock moved by
 * advance(), while the datagrams arrive through a real loopback socket. The last tests let the
 * server be its own processor and check which command it picks and how it reads the reply.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Server/ZVLTPServer.h"

#include <gtest/gtest.h>

#include <mutex>

#include "ZelvoSDK/Utilities/ManualClockTest.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlWithVariableLengthCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UDPSocket.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Server/WebcamTestSupport.h"

namespace {

// The log handler is a plain function with no state of its own, so it needs globals, and the lock
// covers lines that arrive on another thread than the test's.
std::mutex gLogMutex;
std::vector<std::string> gLog;

void recordLine(const char*, int32_t, const char*, int32_t, const char* message) {
  std::lock_guard lock(gLogMutex);
  gLog.emplace_back(message);
}

size_t retryLines() {
  std::lock_guard lock(gLogMutex);
  return static_cast<size_t>(std::count(gLog.begin(), gLog.end(), "Starting LTP Server failed. Retrying..."));
}

// Refuses the first `refusals` starts with SDK error 13, then accepts; answers at once.
class ScriptedProcessor final : public ZVLTPServerCommandProcessor {
 public:
  int refusals = 0;
  int starts = 0;
  int stops = 0;
  bool holdStart = false;
  Completion held;
  platform::ErrorPtr stopError;

  void executeStartCommandWithCompletion(Completion completion) override {
    ++starts;
    if (holdStart) {
      // Keeps the completion unanswered, so that a test can call it after a later stop.
      held = std::move(completion);
      return;
    }
    // The attempt is already counted: with refusals = 3, starts 1 to 3 are refused and the fourth
    // is accepted.
    completion(starts <= refusals ? ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceNotReady, std::string("not ready"))
                                  : nullptr);
  }
  void executeStopCommandWithCompletion(Completion completion) override {
    ++stops;
    completion(stopError);
  }
};

struct Result {
  int calls = 0;
  platform::ErrorPtr error;
  ZVLTPServer::Completion block() {
    // Captures this, so a Result must stay in place until the server can no longer call the block.
    return [this](const platform::ErrorPtr& e) {
      ++calls;
      error = e;
    };
  }
};

class ZVLTPServerTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Waits until log lines queued earlier are through, so none of them lands in this test's log.
    ZVSDKLog::loggingQueue()->syncBarrier([] {});
    platform::UserDefaults::useInMemoryStandard();
    ZVSDKLog::setEnable(true);
    ZVSDKLog::setLevel(ZVSDKLogLevelError, static_cast<uint64_t>(ZVLOG_ZelvoSDK_Stream));
    {
      std::lock_guard lock(gLogMutex);
      gLog.clear();
    }
    ZVSDKLog::setLogHandler(&recordLine);
    // Plays the camera's side: port 0 lets the system pick a free port, and the server is pointed
    // at it further down, instead of its default 8554.
    listener = platform::UDPSocket::open();
    ASSERT_TRUE(listener->bind("127.0.0.1", 0));
    camera = webcamtest::makeCamera(simulator);
    ASSERT_TRUE(camera);
    processor = std::make_shared<ScriptedProcessor>();
    server = ZVLTPServer::create(camera, processor);
    server->setPort(*listener->localPort());
  }
  void TearDown() override {
    // The server goes first, while its clock and the log handler are still there.
    server.reset();
    ZVSDKLog::setLogHandler(nullptr);
    ZVSDKLog::setEnable(false);
    ManualClockTest::TearDown();
  }
  // The next keep-alive datagram, if one comes (real time only as a safety net).
  std::optional<std::string> keepAlive(std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
    // This wait runs on real time, not on the manual clock. Tests that expect nothing pass a short
    // one, as it is then spent in full.
    auto datagram = listener->receive(wait);
    if (!datagram) return std::nullopt;
    return std::string(datagram->begin(), datagram->end());
  }
  void settleKeepAliveQueue() { /* the firing runs on the keep-alive queue */ }

  test_support::CameraHTTPSimulator simulator;
  std::unique_ptr<platform::UDPSocket> listener;
  std::shared_ptr<ZVCamera> camera;
  std::shared_ptr<ScriptedProcessor> processor;
  std::shared_ptr<ZVLTPServer> server;
};

TEST_F(ZVLTPServerTest, RefusedThreeTimesThenAcceptedCompletesOnceAndKeepsAlive) {
  processor->refusals = 3;
  Result result;
  server->startWithCompletion(result.block());
  EXPECT_EQ(processor->starts, 1);
  for (int attempt = 2; attempt <= 4; ++attempt) {
    // One attempt a second: starts come at 0, 1, 2 and 3 s, and 999 ms after a refusal nothing has
    // happened yet.
    advance(std::chrono::milliseconds(999));
    EXPECT_EQ(processor->starts, attempt - 1);  // not before a whole second
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(processor->starts, attempt);
  }
  EXPECT_EQ(result.calls, 1);
  EXPECT_EQ(result.error, nullptr);
  EXPECT_EQ(retryLines(), 3u);
  ASSERT_TRUE(server->isKeepAliveRunning());
  // Moves the clock by nothing and just runs what is already due: the first keep-alive, which does
  // not wait for the 2.5 s period.
  advance(std::chrono::seconds(0));
  EXPECT_EQ(keepAlive(), std::optional<std::string>("_ZVHD_:1:0:2:0"));
}

TEST_F(ZVLTPServerTest, AlwaysRefusedGivesTheFourthErrorASecondAfterItAndNoKeepAlive) {
  processor->refusals = 100;
  Result result;
  server->startWithCompletion(result.block());
  // Attempts at 0, 1, 2 and 3 s all fail. The last error is held back for another second and
  // arrives at 4 s.
  for (int second = 0; second < 3; ++second) advance(std::chrono::seconds(1));
  EXPECT_EQ(processor->starts, 4);
  EXPECT_EQ(result.calls, 0);
  advance(std::chrono::milliseconds(999));
  EXPECT_EQ(result.calls, 0);
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(result.calls, 1);
  ASSERT_NE(result.error, nullptr);
  EXPECT_EQ(result.error->code(), ZVSDKErrorCodeDeviceNotReady);
  // Each refusal logs the line, the fourth too, although no fifth attempt follows.
  EXPECT_EQ(retryLines(), 4u);
  EXPECT_EQ(processor->starts, 4);
  EXPECT_FALSE(server->isKeepAliveRunning());
  // Four periods of 2.5 s, in which a running keep-alive would have sent.
  advance(std::chrono::seconds(10));
  EXPECT_EQ(keepAlive(std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(ZVLTPServerTest, KeepAliveEveryTwoAndAHalfSecondsAndNothingAfterTheStop) {
  Result start;
  server->startWithCompletion(start.block());
  ASSERT_EQ(start.calls, 1);
  advance(std::chrono::seconds(0));
  EXPECT_EQ(keepAlive(), std::optional<std::string>("_ZVHD_:1:0:2:0"));
  // 1 ms short of the period. The datagrams are due at 0, 2500 and 5000 ms.
  advance(std::chrono::milliseconds(2499));
  EXPECT_EQ(keepAlive(std::chrono::milliseconds(100)), std::nullopt);
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(keepAlive(), std::optional<std::string>("_ZVHD_:1:0:2:0"));
  advance(std::chrono::milliseconds(2500));
  EXPECT_EQ(keepAlive(), std::optional<std::string>("_ZVHD_:1:0:2:0"));
  // Held past the stop, so the descriptor can still be read after the server has let go of the
  // command.
  const auto command = server->keepAliveCommand();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->port(), *listener->localPort());
  EXPECT_GE(command->socketDescriptor(), 0);

  Result stop;
  server->stopWithCompletion(stop.block());
  EXPECT_EQ(stop.calls, 1);
  EXPECT_EQ(command->socketDescriptor(), -1);  // closed by the cancel
  EXPECT_EQ(server->keepAliveCommand(), nullptr);
  EXPECT_EQ(processor->stops, 1);
  EXPECT_FALSE(server->isKeepAliveRunning());
  advance(std::chrono::seconds(10));
  EXPECT_EQ(keepAlive(std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(ZVLTPServerTest, StopClosesTheKeepAliveAlsoWhenTheGateRefusesOrTheCameraIsGone) {
  Result start;
  server->startWithCompletion(start.block());
  advance(std::chrono::seconds(0));
  ASSERT_TRUE(keepAlive());
  const auto command = server->keepAliveCommand();
  // The camera no longer streams: the gate would refuse the keep-alive command.
  camera->updateStatus(json(R"({"55": 0})"));
  processor->stopError = ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::string("refused"));
  Result stop;
  server->stopWithCompletion(stop.block());
  // The processor's refusal is passed on to the caller, yet the keep-alive has to be closed all
  // the same.
  ASSERT_NE(stop.error, nullptr);
  EXPECT_EQ(stop.error->code(), ZVSDKErrorCodeRequestFailed);
  EXPECT_FALSE(server->isKeepAliveRunning());
  EXPECT_EQ(command->socketDescriptor(), -1);

  // Started again, then the camera goes away before the stop.
  processor->stopError = nullptr;
  camera->updateStatus(webcamtest::readyStatus());
  server->startWithCompletion(start.block());
  advance(std::chrono::seconds(0));
  ASSERT_TRUE(keepAlive());
  const auto second = server->keepAliveCommand();
  // Expiry while the server is still alive shows that the server does not own its camera.
  std::weak_ptr<ZVCamera> gone = camera;
  camera.reset();
  // A keep-alive still being sent holds the camera until it is out.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return gone.expired(); }));
  server->stopWithCompletion(stop.block());
  ASSERT_NE(stop.error, nullptr);
  // The reused Result held RequestFailed from the first stop, so this different code shows that
  // the second stop was answered too.
  EXPECT_EQ(stop.error->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(stop.error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "can not stop live stream");
  EXPECT_FALSE(server->isKeepAliveRunning());
  EXPECT_EQ(second->socketDescriptor(), -1);
  advance(std::chrono::seconds(10));
  EXPECT_EQ(keepAlive(std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(ZVLTPServerTest, StartAnsweredAfterALaterStopStartsNoKeepAlive) {
  processor->holdStart = true;
  Result start;
  server->startWithCompletion(start.block());
  Result stop;
  server->stopWithCompletion(stop.block());
  EXPECT_EQ(stop.calls, 1);
  // The yes to the start comes after the stop. The start still gets its completion, but must not
  // bring the keep-alive back.
  processor->held(nullptr);
  EXPECT_EQ(start.calls, 1);
  EXPECT_FALSE(server->isKeepAliveRunning());
  advance(std::chrono::seconds(5));
  EXPECT_EQ(keepAlive(std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(ZVLTPServerTest, RefusedStartSupersededByAStopRetriesNoMore) {
  processor->refusals = 100;
  Result start;
  server->startWithCompletion(start.block());
  Result stop;
  server->stopWithCompletion(stop.block());
  for (int second = 0; second < 5; ++second) advance(std::chrono::seconds(1));
  EXPECT_EQ(processor->starts, 1);
  // The overtaken start is still answered, exactly once, so its caller is not left waiting.
  EXPECT_EQ(start.calls, 1);
  EXPECT_FALSE(server->isKeepAliveRunning());
}

TEST_F(ZVLTPServerTest, ReleasedWhileARetryIsPendingMakesNoFurtherAttempt) {
  processor->refusals = 100;
  Result start;
  server->startWithCompletion(start.block());
  // The pending retry must not keep the server alive. Unlike a start overtaken by a stop, this
  // one's completion is not called at all.
  server.reset();
  for (int second = 0; second < 5; ++second) advance(std::chrono::seconds(1));
  EXPECT_EQ(processor->starts, 1);
  EXPECT_EQ(start.calls, 0);
}

TEST_F(ZVLTPServerTest, CameraGoneStartFailsAtOnceWithInvalidState) {
  camera.reset();
  Result start;
  server->startWithCompletion(start.block());
  // Answered inside the call, with no clock advance and without asking the processor.
  ASSERT_EQ(start.calls, 1);
  EXPECT_EQ(start.error->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(processor->starts, 0);
}

TEST_F(ZVLTPServerTest, PortsAndTheCamerasAddress) {
  auto plain = ZVLTPServer::create(camera, processor);
  EXPECT_EQ(plain->port(), 8554);
  EXPECT_EQ(plain->localPort(), 8554);
  EXPECT_EQ(plain->cameraAddress(), std::optional<std::string>("127.0.0.1"));
  EXPECT_EQ(plain->processor(), processor);
  // With no processor given, the server takes on that role itself.
  auto own = ZVLTPServer::create(camera);
  EXPECT_EQ(own->processor(), own);
}

struct ModelCase {
  const char* info;
  const char* expected;
};

TEST(ZVLTPServerSelfProcessorTest, PicksTheStreamCommandByModelAndFirmware) {
  test_support::CameraHTTPSimulator simulator;
  // Model 12 appears twice: major version 01 gives exec and 02 gives control, so the firmware
  // decides and not the model alone.
  const ModelCase cases[] = {
      // The major version is the third component: generation, model, major, minor, revision.
      {R"("model_number": 10, "firmware_version": "KN3.10.05.01")", "legacy"},
      {R"("model_number": 11, "firmware_version": "KN3.11.05.01")", "legacy"},
      {R"("model_number": 12, "firmware_version": "HD3.12.01.02")", "exec"},
      {R"("model_number": 13, "firmware_version": "HD3.13.01.02")", "exec"},
      {R"("model_number": 12, "firmware_version": "HD3.12.02.00")", "control"},
      {R"("model_number": 16, "firmware_version": "HD4.16.01.00")", "variable"},
      {R"("model_number": 21, "firmware_version": "ZV21.01.01")", "control"},
  };
  for (const auto& c : cases) {
    const std::string description =
        std::string(R"({"schema_version": 5, "info": {)") + c.info + R"(}, "modes": [], "commands": [], "settings": [], "filters": [], "display_hints": []})";
    auto camera = webcamtest::makeCamera(simulator, description);
    auto server = ZVLTPServer::create(camera);
    // The option must not change the kind of command.
    for (bool option : {true, false}) {
      const auto command = server->commandWithOption(option);
      // The first cast that succeeds names the kind, so a class derived from another has to be
      // tried before its base.
      const std::string kind = std::dynamic_pointer_cast<ZVLTPStreamZvExecLegacyCommand>(command)               ? "legacy"
                               : std::dynamic_pointer_cast<ZVLTPStreamZvExecCommand>(command)                   ? "exec"
                               : std::dynamic_pointer_cast<ZVLTPStreamZvControlWithVariableLengthCommand>(command) ? "variable"
                               : std::dynamic_pointer_cast<ZVLTPStreamZvControlCommand>(command)                ? "control"
                                                                                                               : "?";
      EXPECT_EQ(kind, c.expected) << c.info;
    }
  }
}

}  // namespace

namespace {

struct StatusCase {
  const char* reply;
  bool startSucceeds;
  int64_t startError;  // when it fails
  bool stopSucceeds;
};

// In these cases a status of 0, as number or string, lets the start succeed, while "1" or no
// status at all gives RequestFailed. The stop succeeds with all four replies.
TEST(ZVLTPServerSelfProcessorTest, ReadsTheReplysStatusAsText) {
  test_support::CameraHTTPSimulator simulator;
  auto camera = webcamtest::makeCamera(simulator, R"({"schema_version": 5, "info": {"model_number": 21},
      "modes": [], "commands": [{"key": "ZVCAMERA_PREVIEW", "network_types": ["WIFI"]}], "settings": [], "filters": [], "display_hints": []})");
  auto server = ZVLTPServer::create(camera);
  const StatusCase cases[] = {
      {R"({"status": 0})", true, 0, true},
      {R"({"status": "0"})", true, 0, true},
      {R"({"status": "1"})", false, ZVSDKErrorCodeRequestFailed, true},
      {R"({"other": 1})", false, ZVSDKErrorCodeRequestFailed, true},
  };
  for (const auto& c : cases) {
    simulator.respond("/zv/zvControl/execute", test_support::SimulatedResponse::json(c.reply));
    // The optional tells not answered yet (empty) from answered without an error (a null pointer
    // inside), which a bare pointer could not.
    std::optional<platform::ErrorPtr> start, stop;
    server->executeStartCommandWithCompletion([&](const platform::ErrorPtr& e) { start = e; });
    server->executeStopCommandWithCompletion([&](const platform::ErrorPtr& e) { stop = e; });
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return start && stop; })) << c.reply;
    EXPECT_EQ(*start == nullptr, c.startSucceeds) << c.reply;
    if (!c.startSucceeds && *start) EXPECT_EQ((*start)->code(), c.startError) << c.reply;
    EXPECT_EQ(*stop == nullptr, c.stopSucceeds) << c.reply;
  }
  const auto requests = simulator.requests();
  ASSERT_FALSE(requests.empty());
  // makeCamera() cleared the request log, so the first entry is the first case's start.
  EXPECT_EQ(requests.front().queryValue("p1"), std::optional<std::string>("zvStream"));
}

}  // namespace
