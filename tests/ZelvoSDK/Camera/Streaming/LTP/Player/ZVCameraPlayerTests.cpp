/*
 * Drives a camera player against a simulated camera and checks when it starts, stops and reports.
 * The player keeps a wish to stream apart from its status, and camera notifications act on it:
 * lost stream support keeps the wish, a lost connection clears it. To see whether a start took
 * place, tests set the camera's window size to the non-default option 2 and look for the request
 * that resets it. Delegate calls and requests need time on the main queue, which the tests have to
 * pump.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayer.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerVideoDataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayerProvider.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Server/WebcamTestSupport.h"

namespace {

// The stream window size setting, its options 0 (the default) and 2.
const char* kDescription = R"({"schema_version": 5, "info": {"model_number": 21}, "modes": [], "commands": [],
    "settings": [{"id": "stream/stream_window_size", "options": [{"value": 0}, {"value": 2}]}],
    "filters": [], "display_hints": []})";

class Recorder final : public ZVCameraPlayerDelegate {
 public:
  void cameraPlayerDidUpdateStatus(ZVCameraPlayer&, uint64_t status) override { add("status " + std::to_string(status)); }
  void cameraPlayerDidUpdateNaturalVideoSize(ZVCameraPlayer&, ZVCameraPlayerVideoSize size) override {
    add("size " + std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height)));
  }
  void cameraPlayerDidUpdateVideoRotation(ZVCameraPlayer&, uint64_t rotation) override {
    add("rotation " + std::to_string(rotation));
  }
  void add(std::string line) {
    // One line off the main thread leaves this false for good.
    onMain = onMain && platform::DispatchQueue::isMainThread();
    lines.push_back(std::move(line));
  }
  std::vector<std::string> lines;
  bool onMain = true;
};

class ZVCameraPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = webcamtest::makeCamera(simulator, kDescription);
    ASSERT_TRUE(camera);
    player = ZVCameraPlayer::create(camera);
  }
  // Runs what is still queued on the main queue before the fixture's members go away.
  void TearDown() override { platform::DispatchQueue::drainMain(); }

  size_t settingRequests() const {
    size_t count = 0;
    // rfind(prefix, 0) looks at position 0 alone, so this adds 1 for a path that begins with the
    // prefix.
    for (const auto& request : simulator.requests()) count += request.path.rfind("/zv/zvControl/setting/", 0) == 0;
    return count;
  }
  // What the camera posts after a status update that changed `key`.
  void postChanged(std::string_view key) {
    platform::NotificationCenter::defaultCenter().post(
        std::string(kZVCameraStatusChangedNotification), camera,
        platform::Value::dictionary({{std::string(kZVKeyValueChangeNewKey), platform::Value::Array{platform::Value(std::string(key))}}}));
  }
  // Tests call this before postChanged(), so that the new value is in place when the player is
  // told that the key changed.
  void streamSupported(bool supported) {
    camera->updateStatus(json(supported ? R"({"55": 1})" : R"({"55": 0})"));
    platform::DispatchQueue::drainMain();
  }

  test_support::CameraHTTPSimulator simulator;
  std::shared_ptr<ZVCamera> camera;
  std::shared_ptr<ZVCameraPlayer> player;
};

TEST_F(ZVCameraPlayerTest, StartResetsTheWindowSizeToItsDefaultOnlyWhenItIsAnotherOption) {
  camera->updateSettings(json(R"({"stream/stream_window_size": 0})"));
  player->start();
  EXPECT_TRUE(player->applicationWantsStreaming());
  // The predicate is never true, so this pumps the main queue for the whole 100 ms and gives an
  // unwanted request time to show up.
  platform::DispatchQueue::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(settingRequests(), 0u);

  // Now 2 against the default 0, so the same call sends one setting request.
  camera->updateSettings(json(R"({"stream/stream_window_size": 2})"));
  player->start();
  ASSERT_TRUE(simulator.waitForRequests(1));
  EXPECT_EQ(settingRequests(), 1u);
  player->stop();
  EXPECT_FALSE(player->applicationWantsStreaming());
}

TEST_F(ZVCameraPlayerTest, AWindowSizeReportedByIdentifierIsResetToo) {
  // A description that names the setting by number: its key path is the identifier map's.
  const char* byIdentifier = R"({"schema_version": 5, "info": {"model_number": 21}, "modes": [], "commands": [],
      "settings": [{"id": "64", "options": [{"value": 0}, {"value": 2}]}], "filters": [], "display_hints": []})";
  auto numbered = webcamtest::makeCamera(simulator, byIdentifier);
  ASSERT_TRUE(numbered);
  auto numberedPlayer = ZVCameraPlayer::create(numbered);

  // The form a BLE settings notification delivers: identifier to value.
  numbered->updateSettings(json(R"({"64": 0})"));
  numberedPlayer->start();
  platform::DispatchQueue::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(settingRequests(), 0u);

  numbered->updateSettings(json(R"({"64": 2})"));
  numberedPlayer->start();
  ASSERT_TRUE(simulator.waitForRequests(1));
  ASSERT_EQ(settingRequests(), 1u);
  // The path carries the setting's number and then the value: 64 back to 0.
  EXPECT_EQ(simulator.requests().back().path, "/zv/zvControl/setting/64/0");
}

TEST_F(ZVCameraPlayerTest, LostStreamSupportPausesAndKeepsTheWishRegainedSupportStartsAgain) {
  player->start();
  player->setStatus(1);
  streamSupported(false);
  postChanged(kZVCameraStatus_StreamSupported);
  EXPECT_TRUE(player->applicationWantsStreaming());  // stopped, the wish kept

  streamSupported(true);
  player->setApplicationWantsStreaming(true);
  postChanged(kZVCameraStatus_StreamSupported);
  EXPECT_TRUE(player->applicationWantsStreaming());
  // Another key changing does nothing.
  player->stop();
  // With the wish cleared by stop(), a start on this notification would show, because start() sets
  // the wish again.
  postChanged(kZVCameraStatus_SystemBusy);
  EXPECT_FALSE(player->applicationWantsStreaming());
}

TEST_F(ZVCameraPlayerTest, StatusTwoIsNotStartedByRegainedSupport) {
  camera->updateSettings(json(R"({"stream/stream_window_size": 2})"));
  player->setApplicationWantsStreaming(true);
  player->setStatus(2);
  streamSupported(true);
  // Requests made so far are dropped, so that the later wait for one request can be met by this
  // test's start alone.
  simulator.clearRequests();
  postChanged(kZVCameraStatus_StreamSupported);
  platform::DispatchQueue::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(settingRequests(), 0u);  // start would have reset the window size
  // With wish, support and window size unchanged, status 4 allows the start that status 2 held
  // back.
  player->setStatus(4);
  postChanged(kZVCameraStatus_StreamSupported);
  ASSERT_TRUE(simulator.waitForRequests(1));
  EXPECT_EQ(settingRequests(), 1u);
}

TEST_F(ZVCameraPlayerTest, ConnectionLossStops) {
  player->start();
  platform::NotificationCenter::defaultCenter().post(std::string(kZVCameraConnectionLostNotification), camera);
  // Read straight after the post, with no pumping between, so the player has to handle this
  // notification before post() returns.
  EXPECT_FALSE(player->applicationWantsStreaming());
}

TEST_F(ZVCameraPlayerTest, ChangesReachTheDelegateOnTheMainQueueOncePerChange) {
  auto recorder = std::make_shared<Recorder>();
  player->setDelegate(recorder);
  player->setStatus(1);
  player->setStatus(1);
  player->setNaturalVideoSize({1920, 1080});
  player->setNaturalVideoSize({1920, 1080});
  player->setVideoRotation(180);
  platform::DispatchQueue::drainMain();
  // Five sets make three lines, since setting a value again to what it already is reports nothing.
  EXPECT_EQ(recorder->lines, (std::vector<std::string>{"status 1", "size 1920x1080", "rotation 180"}));
  EXPECT_TRUE(recorder->onMain);
  EXPECT_EQ(player->status(), 1u);
  EXPECT_EQ(player->videoRotation(), 180u);
}

TEST_F(ZVCameraPlayerTest, TakesNoOutputsAndOffersNoPipeline) {
  auto output = ZVCameraPlayerVideoDataOutput::create();
  EXPECT_FALSE(player->canAddOutput(*output));
  // Adding despite the refusal has to be harmless, and attaching by hand finds no decoder to hook
  // into.
  player->addOutput(output);
  output->attachToPlayer(*player);
  EXPECT_EQ(output->defaultVideoDecoder(), nullptr);
  EXPECT_EQ(player->demux(), nullptr);
  EXPECT_EQ(player->parser(), nullptr);
  EXPECT_EQ(player->videoDecoderWithProgramNumber(1), nullptr);
}

TEST_F(ZVCameraPlayerTest, TheProviderGivesNoPlayerSoTheCameraHasNone) {
  // No player comes this way, so the fixture has to create its own with ZVCameraPlayer::create().
  EXPECT_EQ(ZVCameraPlayerProvider::cameraPlayerWithCamera(camera), nullptr);
  EXPECT_EQ(camera->player(), nullptr);
}

}  // namespace
