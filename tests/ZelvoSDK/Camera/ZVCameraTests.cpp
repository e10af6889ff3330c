/*
 * Drives a camera wired to fake senders and updaters through commands, status updates and
 * disconnection. A command must first have a route, then pass the check on the camera's state, and
 * only then reaches a sender. The loss of an updater is reported first and, if its network was
 * required or no updater is left, leads on to a disconnection. Disconnections and snapshots finish
 * later, so the tests run the main queue until a completion or report arrives. Registered classes
 * and the current clock outlive a test, so one that installs them has to clear them again.
 */
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/ManualClock.h"

namespace {

using cameratest::WiredCamera;
using platform::Value;
using zvtest::CompletionRecorder;
using zvtest::FakeCommand;

// A camera that requires Wi-Fi only and advertises the shutter on both networks.
constexpr std::string_view kWiFiRequired = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12, "required_networks": ["WiFi"]},
  "commands": [{"key": "ZVCAMERA_SHUTTER", "network_types": ["WiFi", "BLE"]}]
})";

constexpr std::string_view kNoRequiredNetworks = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "commands": [{"key": "ZVCAMERA_SHUTTER", "network_types": ["WiFi", "BLE"]}]
})";

// Each of these two commands adds a status command of its own to the camera's list, after the
// standard one.
constexpr std::string_view kLiveStreamAndPresets = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "commands": [{"key": "ZVCAMERA_SECURE_LIVE_STREAM_SETUP", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_SET_PRESET", "network_types": ["BLE"]}]
})";

// TagMoment is missing here and in the descriptions above, which makes it the unroutable command
// of the gate tests.
const std::set<std::string, std::less<>> kShutter{std::string(kZVCameraCommand_Shutter)};

// On (or off) with its card ready.
Value poweredOn(bool on) {
  return Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(on)},
                            {Value(kZVCameraStatus_StorageSdStatus), Value(0)}});
}

TEST(ZVCameraGateTest, AnUnroutableCommandFailsAtOnceAndIsNeverSent) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.camera->updateStatus(poweredOn(true));
  CompletionRecorder recorder;
  wired.camera->processCommand(std::make_shared<FakeCommand>(std::string(kZVCameraCommand_TagMoment)), recorder.block());

  ASSERT_EQ(recorder.calls(), 1) << "the refusal completes before processCommand returns";
  const auto& error = recorder.last()->error();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
  EXPECT_EQ(error->code(), ZVSDKErrorCodeUnsupported);
  EXPECT_EQ(zvtest::developerMessage(error), "Command is unsupported");
  EXPECT_TRUE(recorder.last()->data().isNull());
  EXPECT_EQ(wired.wifiSender->processed + wired.bleSender->processed, 0);
}

// The two commands are refused for different reasons: TagMoment has no route, while Shutter has
// one but no power status has arrived. Both paths have to cope with a null completion.
TEST(ZVCameraGateTest, ARefusedCommandWithoutCompletionIsDropped) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.camera->processCommand(std::make_shared<FakeCommand>(std::string(kZVCameraCommand_TagMoment)), nullptr);
  wired.camera->processCommand(std::make_shared<FakeCommand>(std::string(kZVCameraCommand_Shutter)), nullptr);
  EXPECT_EQ(wired.wifiSender->processed + wired.bleSender->processed, 0) << "the second is refused by the camera state";
  EXPECT_TRUE(wired.calls().empty());
}

TEST(ZVCameraGateTest, TheBouncerDecidesOnARoutableCommand) {
  WiredCamera wired(kWiFiRequired, kShutter);
  platform::ErrorPtr error;
  // InvalidState instead of Unsupported shows that routing passed and the state check refused: a
  // camera without any status yet counts as off.
  EXPECT_FALSE(wired.camera->canProcessCommandWithIdentifier(kZVCameraCommand_Shutter, &error)) << "never reported on";
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(zvtest::developerMessage(error), "Camera is OFF");

  wired.camera->updateStatus(poweredOn(true));
  // error still holds the earlier refusal, so a yes has to reset it to null rather than leave it.
  EXPECT_TRUE(wired.camera->canProcessCommandWithIdentifier(kZVCameraCommand_Shutter, &error));
  EXPECT_FALSE(error);
  CompletionRecorder recorder;
  wired.camera->processCommand(std::make_shared<FakeCommand>(std::string(kZVCameraCommand_Shutter)), recorder.block());
  ASSERT_EQ(recorder.calls(), 1);
  // The fake answers with the number of its own network, so the data also tells which one was
  // picked: BLE, though Wi-Fi is advertised for the shutter too.
  EXPECT_EQ(recorder.last()->data(), Value(int64_t{ZVNetworkTypeBLE})) << "the sender's response, untouched";
  EXPECT_EQ(wired.bleSender->processed, 1);
}

// The camera has only its description here. isCommandSupported answers from that alone, so the
// shutter counts as supported although canProcessCommandWithIdentifier refuses it for want of a
// sender manager.
TEST(ZVCameraGateTest, WithoutSenderManagerEveryCommandIsUnsupported) {
  cameratest::StatusCommandClasses classes;
  auto camera = ZVCamera::create(cameratest::descriptorWithJSON(kWiFiRequired));
  platform::ErrorPtr error;
  EXPECT_FALSE(camera->canProcessCommandWithIdentifier(kZVCameraCommand_Shutter, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ZVSDKErrorCodeUnsupported);
  EXPECT_TRUE(camera->isCommandSupported(kZVCameraCommand_Shutter));
  EXPECT_FALSE(camera->isCommandSupported(kZVCameraCommand_TagMoment));
  EXPECT_TRUE(camera->isDisconnected());
}

TEST(ZVCameraStatusUpdatingTest, OnlyTheStandardStatusWithoutLiveStreamOrPresets) {
  WiredCamera wired(kWiFiRequired, kShutter);
  const auto commands = wired.camera->statusCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0]->identifier(), kZVCameraCommand_Status);
  // The elements are pointers, so equality means the same command object comes back, not an equal
  // copy.
  EXPECT_EQ(wired.camera->statusCommands()[0], commands[0]) << "built once";
}

// Start registers three commands and stop unregisters four: the offload status is not in
// statusCommands(), so an updater can be asked to unregister a command that start never
// registered.
TEST(ZVCameraStatusUpdatingTest, StartRegistersTheListAndStopAlsoTheOffloadStatus) {
  WiredCamera wired(kLiveStreamAndPresets);
  const auto commands = wired.camera->statusCommands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1]->identifier(), kZVCameraCommand_LiveStreamStatus);
  EXPECT_EQ(commands[2]->identifier(), kZVCameraCommand_PresetStatus);

  wired.camera->startStatusUpdates();
  {
    // The inner block frees the updater's mutex before stopStatusUpdates; held any longer, it
    // could block the updater as it records the unregistrations.
    std::lock_guard lock(wired.bleUpdater->mutex);
    EXPECT_EQ(wired.bleUpdater->registered,
              (std::vector<std::string>{std::string(kZVCameraCommand_Status), std::string(kZVCameraCommand_LiveStreamStatus),
                                        std::string(kZVCameraCommand_PresetStatus)}));
  }
  wired.camera->stopStatusUpdates();
  std::lock_guard lock(wired.bleUpdater->mutex);
  ASSERT_EQ(wired.bleUpdater->unregistered.size(), 4u);
  EXPECT_EQ(wired.bleUpdater->unregistered.back(), kZVCameraCommand_MediaOffloadStatus);
}

TEST(ZVCameraStatusUpdatingTest, ASnapshotFillsTheStoreBeforeItsCompletion) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.wifiUpdater->snapshot = json(R"({"status": {"2": 3, "8": 0}, "settings": {}})");
  bool done = false;
  // Starts as an error, so a null result afterwards proves that the completion ran and got no
  // error.
  platform::ErrorPtr result = ZVSDKError::unknownErrorWithMessage(std::string("not called"));
  wired.camera->requestSnapshotWithcompletion([&](platform::ErrorPtr error) {
    done = true;
    result = error;
    EXPECT_EQ(wired.camera->batteryLevel(), 3);
  });
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return done; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(wired.camera->valueForSettingsKey(kZVCameraStatus_SystemBusy), Value(0));
}

TEST(ZVCameraStatusUpdatingTest, AFailedSnapshotLeavesTheStoreUnchanged) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.camera->updateStatus(json(R"({"2": 3})"));
  wired.wifiUpdater->snapshotError = ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, std::string("late"));
  // Both fakes fail, so neither network can supply the snapshot. The caller gets RequestFailed,
  // not the Timeout the updaters gave.
  wired.bleUpdater->snapshotError = wired.wifiUpdater->snapshotError;
  bool done = false;
  platform::ErrorPtr result;
  wired.camera->requestSnapshotWithcompletion([&](platform::ErrorPtr error) {
    done = true;
    result = error;
  });
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return done; }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code(), ZVSDKErrorCodeRequestFailed);
  EXPECT_EQ(wired.camera->settings()->size(), 1u);
}

TEST(ZVCameraNetworkTest, RegisteringAnUpdaterReportsItsNetwork) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.updaters->registerStatusUpdater(std::make_shared<cameratest::FakeStatusUpdater>(ZVNetworkTypeBLE));
  // The number in these lines is the network type: 1 for BLE, and 0 for Wi-Fi in the tests below.
  EXPECT_EQ(wired.calls(), std::vector<std::string>{"enabled 1"});
  EXPECT_TRUE(wired.camera->isNetworkEnabled(ZVNetworkTypeBLE));
  EXPECT_TRUE(wired.camera->isNetworkSupported(ZVNetworkTypeBLE));
}

TEST(ZVCameraNetworkTest, LosingBLEWhileOnlyWiFiIsRequiredKeepsTheCamera) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.camera->updateStatus(poweredOn(true));
  wired.calls();
  wired.updaters->statusUpdaterDidDisconnect(wired.bleUpdater);
  EXPECT_EQ(wired.calls(), std::vector<std::string>{"disabled 1"});
  EXPECT_FALSE(wired.camera->isDisconnected());
  EXPECT_FALSE(wired.camera->isNetworkEnabled(ZVNetworkTypeBLE));

  CompletionRecorder recorder;
  wired.camera->processCommand(std::make_shared<FakeCommand>(std::string(kZVCameraCommand_Shutter)), recorder.block());
  EXPECT_EQ(recorder.last()->data(), Value(int64_t{ZVNetworkTypeWiFi})) << "commands go over Wi-Fi alone";
  EXPECT_EQ(wired.wifiUpdater->disabled, 0);
}

TEST(ZVCameraNetworkTest, LosingARequiredNetworkDisconnectsWithError2) {
  WiredCamera wired(kWiFiRequired, kShutter);
  wired.updaters->statusUpdaterDidDisconnect(wired.wifiUpdater);
  // Waits for the last expected line, because the disconnection goes on after the loss itself has
  // been handled.
  const auto calls = wired.callsUntil("ZVCameraConnectionLostNotification 2");
  EXPECT_EQ(calls, (std::vector<std::string>{"disabled 0", "disconnect 2", "ZVCameraConnectionLostNotification 2"}));
  EXPECT_TRUE(wired.camera->isDisconnected());
  EXPECT_EQ(wired.bleUpdater->disabled, 1) << "status updating is deactivated though BLE remained";
  EXPECT_EQ(wired.bleSender->cancelled, 1);
}

// The Wi-Fi loss that disconnects the camera above only gives "disabled 0" here, since BLE still
// has its updater; the second loss leaves none and disconnects.
TEST(ZVCameraNetworkTest, WithoutRequiredNetworksTheLastUpdaterDecides) {
  WiredCamera wired(kNoRequiredNetworks, kShutter);
  wired.updaters->statusUpdaterDidDisconnect(wired.wifiUpdater);
  EXPECT_EQ(wired.calls(), std::vector<std::string>{"disabled 0"});
  wired.updaters->statusUpdaterDidDisconnect(wired.bleUpdater);
  EXPECT_EQ(wired.callsUntil("ZVCameraConnectionLostNotification 2"),
            (std::vector<std::string>{"disabled 1", "disconnect 2", "ZVCameraConnectionLostNotification 2"}));
}

TEST(ZVCameraDisconnectTest, ARequestedDisconnectTellsTheDelegateAndPostsNothing) {
  WiredCamera wired(kWiFiRequired, kShutter);
  bool done = false;
  // This call has no completion, and it is the one the delegate hears of. The next joins the
  // disconnection already running and gives the test something to wait for.
  wired.camera->disconnect();
  wired.camera->disconnectWithCompletion([&] { done = true; });
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return done; }));
  EXPECT_EQ(wired.calls(), std::vector<std::string>{"disconnect"});
  // One cancel for each of the two senders; a second disconnection would make it 4.
  EXPECT_EQ(wired.wifiSender->cancelled + wired.bleSender->cancelled, 2) << "one disconnection ran";
  EXPECT_EQ(wired.wifiUpdater->disabled + wired.bleUpdater->disabled, 2);
  EXPECT_TRUE(wired.camera->isDisconnected());
  EXPECT_FALSE(wired.camera->isDisconnecting());
}

TEST(ZVCameraDisconnectTest, TwoQuickDisconnectionsRunOnceAndBothComplete) {
  WiredCamera wired(kWiFiRequired, kShutter);
  int first = 0;
  int second = 0;
  wired.camera->disconnectWithCompletion([&] { ++first; });
  // True at once, before the main queue runs, so the second request meets the running
  // disconnection.
  EXPECT_TRUE(wired.camera->isDisconnecting());
  wired.camera->disconnectWithCompletion([&] { ++second; });
  // The sum could also reach 2 with one completion run twice and the other not at all, so each
  // count is checked on its own below.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return first + second == 2; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(wired.bleSender->cancelled, 1);
  EXPECT_TRUE(wired.calls().empty()) << "a disconnection with a completion of its own tells the delegate nothing";
}

// The sensor manager is a higher layer's: the camera waits for it to leave pairing mode, but not
// for ever.
struct SensorManagerStandIn {};

// The pairing hook counts the request and never calls its completion, so only the time limit can
// end the wait. At 9 seconds nothing has moved; at 9 + 1 = 10 the disconnection goes on and
// disables the updaters.
TEST(ZVCameraDisconnectTest, ASilentSensorManagerHoldsTheDisconnectionForTenSeconds) {
  const auto clock = platform::ManualClock::install();
  std::atomic<int> asked{0};
  ZVCamera::registerSensorManagerClass(
      {[](const std::shared_ptr<ZVCamera>&) {
         // The class is not linked here: an owner of another type stands behind the pointer.
         const auto owner = std::make_shared<SensorManagerStandIn>();
         return std::shared_ptr<ZVBLESensorManager>(owner, reinterpret_cast<ZVBLESensorManager*>(owner.get()));
       },
       [&asked](const std::shared_ptr<ZVBLESensorManager>&, std::function<void(platform::ErrorPtr)>) { ++asked; }});
  {
    WiredCamera wired(kWiFiRequired, kShutter);
    bool done = false;
    wired.camera->disconnectWithCompletion([&] { done = true; });
    // Both conditions must hold before the clock moves: a timer set after the 9-second step would
    // fall due at 19, and the step to 10 would not reach it.
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return asked.load() == 1 && clock->pendingCount() == 1; }));
    clock->advance(std::chrono::seconds(9));
    platform::DispatchQueue::drainMain();
    EXPECT_FALSE(done);
    EXPECT_EQ(wired.bleUpdater->disabled, 0) << "still waiting for pairing mode to end";
    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(platform::DispatchQueue::runMainUntil([&] { return done; }));
    EXPECT_EQ(wired.bleUpdater->disabled, 1);
    EXPECT_TRUE(wired.camera->sensorManager()) << "made once and kept";
  }
  // The hook refers to the local asked, so it must be unregistered before this function returns.
  ZVCamera::registerSensorManagerClass({});
  // Left installed, the manual clock would keep later timers from firing, since nothing would
  // advance it.
  platform::Clock::setCurrent(platform::Clock::system());
}

TEST(ZVCameraLazyMembersTest, WithoutRegistrationsTheMembersStayEmpty) {
  // The library's own layers register theirs when it loads.
  ZVCamera::registerSensorManagerClass({});
  // Both registrations are cleared before the camera is made, since what the library or an earlier
  // test registered would otherwise fill the members. player() is empty as well, though nothing is
  // cleared for it.
  ZVCamera::registerNetworkManagementProvisionerClass(nullptr);
  WiredCamera wired(kWiFiRequired, kShutter);
  EXPECT_FALSE(wired.camera->sensorManager());
  EXPECT_FALSE(wired.camera->networkManagementProvisioner());
  EXPECT_FALSE(wired.camera->player());
}

}  // namespace
