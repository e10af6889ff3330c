/*
 * Runs the webcam feature against a simulated camera. Commands go to a `CameraHTTPSimulator`, and
 * in the streaming tests the simulated camera sends LTP datagrams over loopback, whose decoded
 * frames reach a `FrameRecorder` through the delegate. The fixture wires the ports of both ends
 * together before a preview starts, and `Done` logs completions in the order they arrive. The
 * tests run the main queue themselves through `runUntil`, because completions and frames are
 * delivered there. After a stop or a release they look for what could be left behind: a bound
 * port, a running keep-alive, an armed reader or a completion that should not come.
 */
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraFeatureWebcam.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/UDPSocket.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Downloader/DatagramTestSupport.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Server/WebcamTestSupport.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"

namespace {

using test_support::CameraHTTPSimulator;
using test_support::SimulatedCameraStream;
using test_support::SimulatedResponse;
using zelvo::streamtest::LoopbackSender;

// Frames as the client sees them: on the main queue.
class FrameRecorder final : public ZVCameraFeatureWebcamDelegate {
 public:
  // `onMain` is sticky: one frame off the main queue turns it false for the rest of the test, so a
  // single check at the end covers every frame.
  void webcam(ZVCameraFeatureWebcam&, const platform::media::SampleBufferPtr& sample) override {
    onMain = onMain && platform::DispatchQueue::isMainThread();
    frames.push_back(sample);
  }
  std::vector<platform::media::SampleBufferPtr> frames;
  bool onMain = true;
};

// Logs each completion as its name with `:ok` or the error code, for example "start:ok" or
// "start:13", so one vector comparison checks order, count and result together. The callbacks
// capture `this`, so the object has to outlive the commands still pending.
struct Done {
  std::vector<std::string> calls;
  bool onMain = true;
  ZVCameraFeatureWebcam::Completion named(std::string name) {
    return [this, name](const platform::ErrorPtr& error) {
      onMain = onMain && platform::DispatchQueue::isMainThread();
      calls.push_back(name + (error ? ":" + std::to_string(error->code()) : ":ok"));
    };
  }
};

// A port no socket holds now.
uint16_t freePort() {
  // Binding to port 0 lets the system pick a free port. The number is read while the probe still
  // has it, and the probe goes away on return so the feature can bind it.
  auto probe = platform::UDPSocket::open();
  probe->bind("127.0.0.1", 0);
  return *probe->localPort();
}

// Work posted to the main queue runs inside this wait. The result is false when ten seconds pass
// first, so callers assert on it rather than hang.
bool runUntil(const std::function<bool()>& predicate) {
  return platform::DispatchQueue::runMainUntil(predicate, std::chrono::seconds(10));
}

// Compares the path without its query, so a start request counts whatever its `res` value is.
size_t requestsTo(const CameraHTTPSimulator& simulator, const std::string& path) {
  const auto requests = simulator.requests();
  return static_cast<size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const auto& request) { return request.path == path; }));
}

// `simulator` is declared first and so destroyed last, after the camera that talks to it.
class ZVCameraFeatureWebcamTest : public ::testing::Test {
 protected:
  // Runs blocks still queued while `done` and the other members they may point to are alive.
  void TearDown() override { platform::DispatchQueue::drainMain(); }

  // Gives null when the camera doesn't offer the feature. The ports must be set here, before a
  // start, since the start is what opens the socket and the keep-alive.
  std::shared_ptr<ZVCameraFeatureWebcam> featureFor(const std::shared_ptr<ZVCamera>& camera) {
    auto feature = camera->featureByClass<ZVCameraFeatureWebcam>();
    if (feature) {
      // The camera and this host share loopback: the stream comes to a port of its own.
      localPort = freePort();
      feature->webcam()->server()->setLocalPort(localPort);
      // With a stream enabled, the two ends are crossed: the client's keep-alives go to the
      // stream's port, and the stream sends its datagrams to `localPort`.
      if (auto* stream = simulator.stream()) {
        feature->webcam()->server()->setPort(stream->keepAlivePort());
        stream->setHostPort(localPort);
      }
    }
    return feature;
  }
  // A camera whose small stream is ready at resolution 7, and its feature reporting frames to
  // `recorder`.
  std::shared_ptr<ZVCameraFeatureWebcam> streamingFeature(const std::shared_ptr<FrameRecorder>& recorder) {
    // The stream has to be enabled before `featureFor` runs, as that is where its ports are read.
    // A failed preparation gives null, which the calling test asserts on.
    if (!simulator.enableStream(SimulatedCameraStream::small()).prepare(7)) return nullptr;
    streamingCamera = webcamtest::makeCamera(simulator);
    auto feature = featureFor(streamingCamera);
    if (feature) feature->setDelegate(recorder);
    return feature;
  }
  // Null if the downloader uses another kind of reader.
  std::shared_ptr<ZVLTPSocketDatagramReader> readerOf(const ZVCameraFeatureWebcam& feature) {
    return std::dynamic_pointer_cast<ZVLTPSocketDatagramReader>(feature.webcam()->downloader()->datagramReader());
  }

  CameraHTTPSimulator simulator;
  uint16_t localPort = 0;
  Done done;
  std::shared_ptr<ZVCamera> streamingCamera;
};

TEST_F(ZVCameraFeatureWebcamTest, CameraWithoutTheWebcamCommandHasNoFeatureAndHearsNothing) {
  auto camera = webcamtest::makeCamera(simulator, R"({"schema_version": 5, "info": {"model_number": 21},
      "modes": [], "commands": [], "settings": [], "filters": [], "display_hints": []})");
  EXPECT_EQ(camera->featureByClass<ZVCameraFeatureWebcam>(), nullptr);
  // The predicate is never true, so this runs the main queue for the full 100 ms and gives an
  // unwanted request time to show up.
  platform::DispatchQueue::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(simulator.requestCount(), 0u);
}

// The options come from setting 47 of the camera's description: two options there give {4, 7}.
// Without the setting the feature still exists and the list is empty.
TEST_F(ZVCameraFeatureWebcamTest, SupportedResolutionsAreTheValidOptionsOfTheWindowSizeSetting) {
  auto camera = webcamtest::makeCamera(simulator);
  auto feature = featureFor(camera);
  ASSERT_TRUE(feature);
  EXPECT_TRUE(feature->isSupported());
  EXPECT_EQ(feature->supportedResolutions(), (std::vector<int64_t>{4, 7, 12}));
  auto two = webcamtest::makeCamera(simulator, R"({"schema_version": 5, "info": {"model_number": 21}, "modes": [],
      "commands": [{"key": "ZVCAMERA_WEBCAM", "network_types": ["WIFI"]}],
      "settings": [{"id": 47, "options": [{"value": 4}, {"value": 7}]}], "filters": [], "display_hints": []})");
  EXPECT_EQ(featureFor(two)->supportedResolutions(), (std::vector<int64_t>{4, 7}));
  auto none = webcamtest::makeCamera(simulator, R"({"schema_version": 5, "info": {"model_number": 21}, "modes": [],
      "commands": [{"key": "ZVCAMERA_WEBCAM", "network_types": ["WIFI"]}], "settings": [], "filters": [], "display_hints": []})");
  EXPECT_TRUE(featureFor(none)->supportedResolutions().empty());
}

// The flag picks the command and the resolution becomes `res`: (7, false) sends STARTLTP?res=7 and
// (4, true) sends PREVIEWLTP?res=4. The second start comes while the first is running, and no STOP
// goes out between them.
TEST_F(ZVCameraFeatureWebcamTest, StartAsksForTheStreamWithTheResolutionAndLowPowerForThePreview) {
  auto camera = webcamtest::makeCamera(simulator);
  auto feature = featureFor(camera);
  feature->startPreviewWithResolutionIsLowPower(7, false, done.named("start"));
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 1; }));
  feature->startPreviewWithResolutionIsLowPower(4, true, done.named("preview"));
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 2; }));
  feature->stopPreviewWithCompletion(done.named("stop"));
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 3; }));
  EXPECT_EQ(done.calls, (std::vector<std::string>{"start:ok", "preview:ok", "stop:ok"}));
  EXPECT_TRUE(done.onMain);
  std::vector<std::string> targets;
  for (const auto& request : simulator.requests()) {
    // Keeps only the webcam commands, so other requests the camera makes can't upset the
    // comparison.
    if (request.path.rfind("/zv/zvWebcam/", 0) == 0) targets.push_back(request.target);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/zv/zvWebcam/STARTLTP?res=7", "/zv/zvWebcam/PREVIEWLTP?res=4",
                                               "/zv/zvWebcam/STOP"}));
}

TEST_F(ZVCameraFeatureWebcamTest, EndToEndFramesOnTheMainQueueThenStopFreesEverything) {
  if (!SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  auto recorder = std::make_shared<FrameRecorder>();
  auto feature = streamingFeature(recorder);
  ASSERT_TRUE(feature);
  auto& stream = *simulator.stream();

  feature->startPreviewWithResolutionIsLowPower(7, false, done.named("start"));
  ASSERT_TRUE(runUntil([&] { return recorder->frames.size() >= 12; }));
  EXPECT_EQ(done.calls, std::vector<std::string>{"start:ok"});
  EXPECT_EQ(feature->webcam()->downloader()->status(), 1u);
  EXPECT_TRUE(recorder->onMain);
  // One frame after another, each 3003 ticks of 90 kHz on from the last.
  const int64_t first = recorder->frames.front()->presentationTimeStamp().value();
  // 3003 ticks at 90000 a second is 1001/30000 s, about 29.97 frames a second. The first frame may
  // be any multiple of 3003, so later ones are measured from it: with a first of 6006, frame 2 is
  // due at 6006 + 2 * 3003 = 12012. A lost or repeated frame shifts the ones after it and fails
  // the check.
  EXPECT_EQ(first % 3003, 0);
  for (size_t k = 0; k < recorder->frames.size(); ++k) {
    EXPECT_EQ(recorder->frames[k]->presentationTimeStamp(),
              platform::media::Time::make(first + static_cast<int64_t>(k) * 3003, 90000));
  }
  EXPECT_EQ(stream.keepAlives().front(), "_ZVHD_:1:0:2:0");

  // Taken before the stop, so the checks below look at the very reader that was receiving.
  auto reader = readerOf(*feature);
  EXPECT_EQ(reader->boundPort(), localPort);
  feature->stopPreviewWithCompletion(done.named("stop"));
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 2; }));
  EXPECT_EQ(done.calls[1], "stop:ok");
  EXPECT_EQ(requestsTo(simulator, "/zv/zvWebcam/STOP"), 1u);
  EXPECT_FALSE(stream.isStreaming());
  EXPECT_EQ(feature->webcam()->downloader()->status(), 0u);
  EXPECT_FALSE(reader->isArmed());
  EXPECT_TRUE(zelvo::streamtest::portIsFree(localPort));
  EXPECT_FALSE(feature->webcam()->server()->isKeepAliveRunning());
  // Stopping has to hand back every output block: none still in flight and none with bytes left in
  // it.
  for (const auto& block : feature->webcam()->downloader()->blockBufferPool()->outputBuffers()) {
    EXPECT_FALSE(block->isInFlight());
    EXPECT_EQ(block->length(), 0u);
  }
  // A frame the decoder hands on now goes nowhere.
  const size_t seen = recorder->frames.size();
  feature->webcam()->videoOutput()->sampleBufferReady()(recorder->frames.front());
  // The callback was called directly, as a late decoder would. Draining the queue gives a wrongly
  // forwarded frame the chance to arrive before the count is compared.
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(recorder->frames.size(), seen);
}

TEST_F(ZVCameraFeatureWebcamTest, SpoofedAndFloodingSendersCostNoFrameOfTheCamera) {
  if (!SimulatedCameraStream::available()) GTEST_SKIP() << "no H.264 encoder";
  auto recorder = std::make_shared<FrameRecorder>();
  auto feature = streamingFeature(recorder);
  ASSERT_TRUE(feature);
  feature->startPreviewWithResolutionIsLowPower(7, false, done.named("start"));
  // Waits for real frames first, so the flood hits a stream that is already running.
  ASSERT_TRUE(runUntil([&] { return recorder->frames.size() >= 3; }));

  // Datagrams that look like the start of a frame: taken in, each would break the camera's.
  std::atomic<bool> flooding{true};
  // Both sender threads add to this, hence the atomic.
  std::atomic<uint64_t> sent{0};
  const auto flood = [&](const std::string& from) {
    LoopbackSender sender(from);
    // Wraps from 255 to 0, so the flood keeps running through all segment numbers.
    uint8_t segment = 0;
    while (flooding.load()) {
      for (int burst = 0; burst < 32; ++burst) {
        // The payload is 188 * 7 = 1316 bytes, each 0x47.
        auto datagram = zelvo::streamtest::ltpSlot(2, segment++, 0, platform::Bytes(188 * 7, 0x47));
        if (sender.send(localPort, datagram)) sent.fetch_add(1);
      }
      // A short pause after each 32 datagrams keeps the two threads from spinning without a break.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread spoofer(flood, "127.0.0.1");  // the camera's address, another port
  std::thread stranger(flood, "127.0.0.2");
  const size_t before = recorder->frames.size();
  // The result is kept and asserted only after the joins. A failing ASSERT returns at once, and
  // destroying a `std::thread` that is still joinable ends the process.
  const bool more = runUntil([&] { return recorder->frames.size() >= before + 30; });
  flooding.store(false);
  spoofer.join();
  stranger.join();
  ASSERT_TRUE(more);
  // Shows that the flood really took place; otherwise the frame check would prove little.
  EXPECT_GT(sent.load(), 1000u);

  // Every frame the camera sent, one after another.
  const int64_t first = recorder->frames.front()->presentationTimeStamp().value();
  for (size_t k = 0; k < recorder->frames.size(); ++k) {
    ASSERT_EQ(recorder->frames[k]->presentationTimeStamp(),
              platform::media::Time::make(first + static_cast<int64_t>(k) * 3003, 90000))
        << "frame " << k;
  }
  feature->stopPreviewWithCompletion(done.named("stop"));
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 2; }));
}

TEST_F(ZVCameraFeatureWebcamTest, StopBeforeTheStartIsAnsweredGivesOnlyTheStopsCompletion) {
  // The answer is a success, but it is held back until `releaseStalled`, which keeps the start
  // pending for as long as the test needs.
  simulator.route("/zv/zvWebcam/STARTLTP", [](const test_support::SimulatedRequest&) {
    return SimulatedResponse::json(R"({"status":2,"error":0})").with(SimulatedResponse::Delivery::Stall);
  });
  auto camera = webcamtest::makeCamera(simulator);
  auto feature = featureFor(camera);
  feature->startPreviewWithResolutionIsLowPower(7, false, done.named("start"));
  // The start goes out through the main queue, so it runs while waiting.
  ASSERT_TRUE(runUntil([&] { return simulator.stalledCount() == 1; }));
  feature->stopPreviewWithCompletion(done.named("stop"));
  // The start's answer comes after the stop was asked for.
  simulator.releaseStalled();
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 1; }));
  ASSERT_TRUE(runUntil([&] { return requestsTo(simulator, "/zv/zvWebcam/STOP") == 1; }));
  // One completion has arrived by now. The extra 200 ms would let a late "start" entry appear, so
  // the comparison below shows that the stopped start stays silent.
  platform::DispatchQueue::runMainUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(done.calls, std::vector<std::string>{"stop:ok"});
  EXPECT_FALSE(readerOf(*feature)->isArmed());
  EXPECT_FALSE(feature->webcam()->server()->isKeepAliveRunning());
  EXPECT_TRUE(zelvo::streamtest::portIsFree(localPort));
}

TEST_F(ZVCameraFeatureWebcamTest, ReleasingThePreviewingFeatureStopsTheCameraTheKeepAliveAndTheSocket) {
  auto camera = webcamtest::makeCamera(simulator);
  // Made by hand, so that it can go while the camera stays.
  auto feature = ZVCameraFeatureWebcam::create(camera);
  localPort = freePort();
  feature->webcam()->server()->setLocalPort(localPort);
  feature->startPreviewWithResolutionIsLowPower(7, false, done.named("start"));
  ASSERT_TRUE(runUntil([&] { return done.calls.size() == 1; }));
  // Held weakly, so the test itself doesn't keep the server alive and `expired` can tell when the
  // feature's teardown is done.
  std::weak_ptr<ZVLTPServer> server = feature->webcam()->server();
  ASSERT_TRUE(server.lock()->isKeepAliveRunning());
  // The port must be taken now, or finding it free at the end would mean nothing.
  ASSERT_FALSE(zelvo::streamtest::portIsFree(localPort));
  feature.reset();
  // The STOP request goes out although its feature is gone, so the wait covers both the request
  // and the server's release.
  ASSERT_TRUE(runUntil([&] { return requestsTo(simulator, "/zv/zvWebcam/STOP") == 1 && server.expired(); }));
  EXPECT_TRUE(zelvo::streamtest::portIsFree(localPort));
}

TEST_F(ZVCameraFeatureWebcamTest, CameraRefusalsReachTheCompletionAfterTheRetries) {
  // Installed before the camera is made, so that the camera's timers are set on this clock too.
  auto clock = platform::ManualClock::install();
  auto camera = webcamtest::makeCamera(simulator, test_support::CameraHTTPSimulator::webcamCameraDescription(),
                                       json(R"({"status/custom/powered_on": true, "82": 0})"));
  auto feature = featureFor(camera);
  feature->startPreviewWithResolutionIsLowPower(7, false, done.named("start"));
  // Each refusal puts the next attempt a second away on the clock. A connected camera's own
  // timers (its status polls, the clock setting after connecting) wait on it too, so the clock
  // moves a second at a time until the start has given up, with a bound only a hang reaches.
  for (int second = 0; second < 600 && done.calls.empty(); ++second) {
    // Advancing is useful only once a timer is waiting, so each round first waits for one, or for
    // the start to have given up.
    ASSERT_TRUE(runUntil([&] { return clock->pendingCount() > 0 || !done.calls.empty(); }));
    clock->advance(std::chrono::seconds(1));
    platform::DispatchQueue::drainMain();
  }
  ASSERT_TRUE(runUntil([&] { return !done.calls.empty(); }));
  // The current clock is shared by the process, so the system clock is put back for what runs
  // next.
  platform::Clock::setCurrent(platform::Clock::system());
  EXPECT_EQ(done.calls, std::vector<std::string>{"start:13"});
  EXPECT_EQ(feature->webcam()->downloader()->status(), 0u);
  EXPECT_FALSE(readerOf(*feature)->isArmed());
  EXPECT_EQ(requestsTo(simulator, "/zv/zvWebcam/STARTLTP"), 0u);  // the gate refused before the camera heard it
}

// With no camera both commands fail at once: the errors are counted without running the main
// queue. Start and stop differ in the developer message.
TEST(ZVCameraWebcamLTPServerCommandProcessorTest, WithoutCameraOrCommandItRefusesWithInvalidState) {
  auto processor = std::make_shared<ZVCameraWebcamLTPServerCommandProcessor>(nullptr);
  std::vector<platform::ErrorPtr> errors;
  processor->executeStartCommandWithCompletion([&](const platform::ErrorPtr& e) { errors.push_back(e); });
  processor->executeStopCommandWithCompletion([&](const platform::ErrorPtr& e) { errors.push_back(e); });
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(errors[0]->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "Unable to start webcam");
  EXPECT_EQ(errors[1]->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "Unable to stop webcam");
}

}  // namespace
