// The camera's sensor-pairing operations over the real control sender and HTTP client against the
// loopback camera simulator's sensor side: pairing mode in and out (confirmed by the camera's
// status), scan, scan results, pairing with its pair-status polls on the manual clock, cancelling,
// the white list (also one cut at a bad device) and the global auto-connect switch; and the
// command gate while recording.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Media/LoopbackCameraSupport.h"
#include "tools/CameraHTTPSimulator.h"
#include "ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using namespace std::chrono_literals;
using platform::Value;
using Sensors = test_support::SimulatedCameraSensors;

// A std::string rather than a character array, so that kPrefix + "pair/start" builds the full
// path. requestsFor compares whole paths, so a path without this prefix would count nothing.
const std::string kPrefix = "/zv/zvControl/command/ble/";
constexpr const char* kStrap = "AA:BB:CC:DD:EE:FF";

// These identifiers go into the camera's JSON description through makeCamera. A test that needs a
// further sensor command has to add it here, as the description lists just what this set holds.
std::set<std::string> sensorCommands() {
  std::set<std::string> commands;
  for (std::string_view id :
       {kZVCameraCommand_SensorGetAutoconnect, kZVCameraCommand_SensorGetPairStatus,
        kZVCameraCommand_SensorGetScanResults, kZVCameraCommand_SensorPairingAvailable, kZVCameraCommand_SensorPairStart,
        kZVCameraCommand_SensorPairStop, kZVCameraCommand_SensorScan, kZVCameraCommand_SensorSetAutoconnect,
        kZVCameraCommand_SensorSetPairingPhase, kZVCameraCommand_SensorWhitelist,
        kZVCameraCommand_SensorWhitelistConfigure, kZVCameraCommand_SensorWhitelistDeviceInfo,
        kZVCameraCommand_SensorWhitelistRemove}) {
    commands.emplace(id);
  }
  return commands;
}

// One completion's outcome and the thread it ran on.
struct Outcome {
  // A count rather than a flag, so that a test can tell a completion that ran once from one that
  // ran twice, and 0 still means it has not run.
  int calls = 0;
  bool onMain = false;
  platform::ErrorPtr error;
  // The returned callback keeps a plain pointer to this Outcome, so the Outcome must stay in place
  // and outlive the request it was handed to.
  ZVCamera::ErrorCompletion completion() {
    return [this](platform::ErrorPtr e) {
      onMain = platform::DispatchQueue::isMainThread();
      error = std::move(e);
      // Goes up last: whoever waits for a nonzero count then finds onMain and error already filled
      // in.
      ++calls;
    };
  }
  // Gives 0 when there is no error, so comparing it with a nonzero code also checks that an error
  // came at all.
  int64_t code() const { return error ? error->code() : 0; }
  std::string message() const {
    // Falls back to an empty string both without an error and without a developer message, so it
    // can be streamed into any assertion.
    const Value* text = error ? error->userInfoValue(kZVSDKErrorDeveloperMessageKey) : nullptr;
    return text ? text->string() : "";
  }
};

// The sensor pairing drives its own timers on the manual clock, so its camera carries its
// commands over the real control sender and HTTP client to the loopback simulator but polls no
// status: its status updater is a fake (the pairing status comes from the simulator's observer).
class SensorPairingCameraTest : public http_test::HTTPTest {
 protected:
  // Makes `camera`, listing `commands`.
  void makeCamera(const std::set<std::string>& commands, uint64_t model = 21) {
    client = ZVHTTPCameraClient::create();
    // The sender gets the port the simulator listens on, so the commands travel as real HTTP
    // requests over loopback and show up in simulator.requests().
    control = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(client, "127.0.0.1", simulator.port(),
                                                                             "0441690abc0d");
    camera = ZVCamera::create(cameratest::descriptorWithJSON(loopback_camera::description(commands, model)));
    senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(control);
    updaters = ZVStatusUpdaterManager::create();
    updaters->registerStatusUpdater(updater);
    camera->setCommandSenderManager(senders);
    camera->setStatusUpdateManager(updaters);
    // The status comes last because setStatus needs the finished camera. It gives each test a
    // powered-on camera with an SD status to start from; the recording test adds its own entry on
    // top.
    setStatus({{platform::Value(kZVCameraCustomStatus_PoweredOn), platform::Value(true)},
               {platform::Value(kZVCameraStatus_StorageSdStatus), platform::Value(0)}});
  }

  void TearDown() override {
    // Runs what is still queued on the main queue while the camera and its senders exist; the
    // resets below then release the camera before the managers and the transport it works through.
    platform::DispatchQueue::drainMain();
    camera.reset();
    senders.reset();
    updaters.reset();
    control.reset();
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  void setStatus(std::initializer_list<platform::Dictionary::Entry> entries) {
    // Draining afterwards means that main-queue work caused by the update is done before the test
    // goes on.
    camera->updateStatus(platform::Value(platform::Dictionary(entries)));
    platform::DispatchQueue::drainMain();
  }

  // Requests the simulator received for `path`.
  size_t requestsFor(std::string_view path) const {
    // Counts from the simulator's start, over the whole test. The path excludes the query, so
    // requests for the same command with different parameters add up.
    size_t count = 0;
    for (const auto& request : simulator.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  // Declared first, so it is destroyed last of these members, after the client and sender that
  // talk to it.
  test_support::CameraHTTPSimulator simulator;
  cameratest::StatusCommandClasses statusCommandClasses;
  // Registered in makeCamera in place of a polling updater; the status changes through setStatus
  // or the simulator's pairing-mode observer.
  std::shared_ptr<cameratest::FakeStatusUpdater> updater =
      std::make_shared<cameratest::FakeStatusUpdater>(ZVNetworkTypeWiFi);
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVControlCommandSender> control;
  std::shared_ptr<ZVCommandSenderManager> senders;
  std::shared_ptr<ZVStatusUpdaterManager> updaters;
  std::shared_ptr<ZVCamera> camera;
};

class ZVCameraSensorPairingTest : public SensorPairingCameraTest {
 protected:
  void SetUp() override {
    SensorPairingCameraTest::SetUp();
    // Has to come before the observer is set: the lambda below takes its weak pointer from camera
    // when it is created, and an empty camera would leave it with nothing to lock.
    makeCamera(sensorCommands());
    // The camera says in its status whether it is in pairing mode, as its status updating would
    // deliver it: on a thread of its own, as soon as the phase changed.
    simulator.sensors().setPairingModeObserver([camera = std::weak_ptr<ZVCamera>(camera)](bool on) {
      // The weak pointer keeps the observer from prolonging the camera's life, and a call after
      // the camera is gone does nothing.
      if (const auto reporting = camera.lock()) {
        // Type and state change together in one update: 3 and 1 when the mode goes on, 0 and 0
        // when it goes off. enableSensorPairingMode waits for this report before it completes.
        reporting->updateStatus(Value::dictionary({{Value(kZVCameraStatus_WirelessPairStatusType), Value(on ? 3 : 0)},
                                                   {Value(kZVCameraStatus_WirelessPairStatusState), Value(on ? 1 : 0)}}));
      }
    });
    // The order matters: the tests take the strap as found[0] and the cadence sensor as found[1].
    // They differ in address type and signal strength, so mixed-up entries would show.
    simulator.sensors().setScannedSensors({{"HR strap", kStrap, 1, -61}, {"Cadence", "11:22:33:44:55:66", 0, -70}});
  }
  void TearDown() override {
    // Taken off before the base class releases the camera, so that no later phase change is
    // reported to it.
    simulator.sensors().setPairingModeObserver(nullptr);
    SensorPairingCameraTest::TearDown();
  }

  // ASSERT_TRUE leaves just this helper: a time-out marks the test as failed, but the caller
  // carries on with its next line.
  void await(const Outcome& outcome) { ASSERT_TRUE(waitMain([&] { return outcome.calls > 0; })); }

  // Returns once the camera's status has confirmed the mode, not merely once the phase request was
  // answered, so the caller can scan or pair at once.
  void enterPairingMode() {
    Outcome entered;
    camera->enableSensorPairingMode(true, entered.completion());
    await(entered);
    ASSERT_FALSE(entered.error) << entered.message();
  }

  ZVCamera::SensorScanResults scanResults() {
    // The optional tells "not answered yet" from "answered with an empty list"; waiting for a
    // non-empty list would hang on a valid empty answer.
    std::optional<ZVCamera::SensorScanResults> results;
    camera->requestSensorScanResultsWithCompletion([&](platform::ErrorPtr error, ZVCamera::SensorScanResults found) {
      EXPECT_FALSE(error);
      results = std::move(found);
    });
    EXPECT_TRUE(waitMain([&] { return results.has_value(); }));
    return results.value_or(ZVCamera::SensorScanResults{});
  }

  // Expects success, and an empty white list counts as success. A test that wants an error
  // together with a list calls the request itself.
  ZVCamera::PairedSensors pairedSensors() {
    std::optional<ZVCamera::PairedSensors> paired;
    camera->requestPairedSensorsWithCompletion([&](platform::ErrorPtr error, ZVCamera::PairedSensors found) {
      EXPECT_FALSE(error);
      paired = std::move(found);
    });
    EXPECT_TRUE(waitMain([&] { return paired.has_value(); }));
    return paired.value_or(ZVCamera::PairedSensors{});
  }

  // The manager's next pair-status poll is scheduled: half a second ahead (the HTTP time-outs
  // and the pairing-mode wait lie further).
  bool pollPending() const {
    // pendingCount comes first, so a deadline is asked for only when a timer exists. A timer
    // already due does not count, and neither does one more than 500 ms away.
    return clock->pendingCount() > 0 && clock->nextDeadline() > clock->now() &&
           clock->nextDeadline() - clock->now() <= platform::Clock::Duration(500ms);
  }
  // Fires the next poll once it is scheduled.
  void firePoll() {
    ASSERT_TRUE(waitMain([&] { return pollPending(); }));
    // Moves exactly to the poll's deadline and no further, so timers that lie later stay pending.
    clock->advanceTo(clock->nextDeadline());
  }
  // Fires polls until the pairing completed.
  void pollUntil(const Outcome& pairing, int most) {
    // Each round waits for whichever comes first, the completion or the next poll. With two
    // "pairing" answers, rounds 0 to 2 fire three polls and round 3 sees the completion and
    // returns, within the limit of 5.
    for (int i = 0; i < most; ++i) {
      ASSERT_TRUE(waitMain([&] { return pairing.calls > 0 || pollPending(); }));
      if (pairing.calls > 0) return;
      clock->advanceTo(clock->nextDeadline());
    }
    // All the allowed polls were fired; the pairing now has to complete without the clock moving
    // again.
    await(pairing);
  }
};

// One long run, because each step needs the state the one before it left: the mode allows the
// scan, the scan gives the sensor to pair, and the pairing fills the white list that is then
// changed and emptied.
TEST_F(ZVCameraSensorPairingTest, PairingModeScanAndPairASensorThenManageTheWhiteList) {
  EXPECT_FALSE(camera->isSensorPairingModeEnabled());
  enterPairingMode();
  EXPECT_TRUE(camera->isSensorPairingModeEnabled());
  EXPECT_TRUE(simulator.sensors().pairingModeOn());
  const auto phase = simulator.requests();
  // Fatal, as the next lines index the first two entries. Their order is part of the check:
  // availability is asked before the phase is changed.
  ASSERT_GE(phase.size(), 2u);
  EXPECT_EQ(phase[0].path, kPrefix + "pairing_available");
  EXPECT_EQ(phase[1].path, kPrefix + "pairing_phase");
  EXPECT_EQ(phase[1].queryValue("p"), "1");

  Outcome scan;
  camera->enableSensorScan(true, scan.completion());
  await(scan);
  EXPECT_FALSE(scan.error) << scan.message();
  EXPECT_TRUE(scan.onMain);
  EXPECT_TRUE(simulator.sensors().scanning());

  const auto found = scanResults();
  // Fatal for the same reason: found[0] is read here and serves later for pairing and for the info
  // request.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->name(), "HR strap");
  EXPECT_EQ(found[0]->address(), kStrap);
  EXPECT_EQ(found[0]->addressType(), 1);
  EXPECT_EQ(found[0]->signalStrength(), -61);

  // The camera reports "pairing" twice, then "paired".
  simulator.sensors().setPollsUntilPaired(2);
  Outcome pairing;
  camera->pairSensor(found[0], pairing.completion());
  pollUntil(pairing, 5);
  EXPECT_FALSE(pairing.error) << pairing.message();
  EXPECT_TRUE(pairing.onMain);
  // Two polls answered "pairing" and a third answered "paired", so exactly three; a further poll
  // after success would make it four.
  EXPECT_EQ(requestsFor(kPrefix + "pair/status"), 3u);
  // The pairing is stopped on the camera after it succeeded too.
  ASSERT_TRUE(waitMain([&] { return requestsFor(kPrefix + "pair/cancel") == 1; }));
  const auto start = simulator.requests();
  // Start and cancel must both name the strap with its address type from the scan; the full target
  // is printed on failure to show the query.
  for (const auto& request : start) {
    if (request.path == kPrefix + "pair/start" || request.path == kPrefix + "pair/cancel") {
      EXPECT_EQ(request.queryValue("device"), kStrap) << request.target;
      EXPECT_EQ(request.queryValue("address_type"), "1") << request.target;
    }
  }

  auto paired = pairedSensors();
  ASSERT_EQ(paired.size(), 1u);
  EXPECT_EQ(paired[0]->address(), kStrap);
  EXPECT_TRUE(paired[0]->connected());
  EXPECT_TRUE(paired[0]->autoConnectEnabled());
  EXPECT_FALSE(paired[0]->pinProtected());

  Outcome autoConnect;
  camera->enableAutoConnect(false, paired[0], autoConnect.completion());
  await(autoConnect);
  EXPECT_FALSE(autoConnect.error) << autoConnect.message();
  // Whether the switch took effect is read back from the camera, not from paired[0], which was
  // fetched before the change.
  std::shared_ptr<const ZVBLEPairedSensor> info;
  Outcome infoRead;
  camera->requestPairedInfoForSensor(found[0], [&](platform::ErrorPtr error, std::shared_ptr<const ZVBLEPairedSensor> s) {
    // Stored before the completion is called, so info is in place when await sees the count go up.
    info = std::move(s);
    infoRead.completion()(std::move(error));
  });
  await(infoRead);
  ASSERT_TRUE(info) << infoRead.message();
  EXPECT_FALSE(info->autoConnectEnabled());

  Outcome global;
  camera->enableGlobalSensorAutoConnect(true, global.completion());
  await(global);
  // Checked on the simulator first and then through the camera's own query, so that a wrong write
  // and a wrong read cannot hide each other.
  EXPECT_TRUE(simulator.sensors().globalAutoConnect());
  std::optional<bool> globalOn;
  camera->requestIsGlobalSensorAutoConnectEnabledWithCompletion([&](platform::ErrorPtr error, bool on) {
    EXPECT_FALSE(error);
    globalOn = on;
  });
  ASSERT_TRUE(waitMain([&] { return globalOn.has_value(); }));
  EXPECT_TRUE(*globalOn);

  Outcome forgot;
  camera->forgetSensor(paired[0], forgot.completion());
  await(forgot);
  EXPECT_FALSE(forgot.error) << forgot.message();
  EXPECT_TRUE(simulator.sensors().whitelist().empty());
  EXPECT_TRUE(pairedSensors().empty());

  Outcome left;
  camera->enableSensorPairingMode(false, left.completion());
  await(left);
  EXPECT_FALSE(left.error) << left.message();
  EXPECT_FALSE(camera->isSensorPairingModeEnabled());
  EXPECT_FALSE(simulator.sensors().pairingModeOn());
}

TEST_F(ZVCameraSensorPairingTest, CancellingARunningPairingEndsItWithPairingCanceled) {
  enterPairingMode();
  const auto found = scanResults();
  ASSERT_FALSE(found.empty());
  // With no number of polls set the simulator never reports "paired", so only the cancellation can
  // end this pairing.
  simulator.sensors().setPollsUntilPaired(std::nullopt);
  Outcome pairing;
  camera->pairSensor(found[1], pairing.completion());
  firePoll();
  // Makes sure a poll has reached the camera, so the cancellation meets a pairing that is really
  // under way.
  ASSERT_TRUE(waitMain([&] { return requestsFor(kPrefix + "pair/status") == 1; }));
  EXPECT_EQ(simulator.sensors().pairingAddress(), found[1]->address());

  Outcome cancelled;
  camera->cancelSensorPairingWithCompletion(cancelled.completion());
  await(cancelled);
  // Cancelling has a completion of its own, which reports success; the Cancelled error goes to the
  // pairing's completion below.
  EXPECT_FALSE(cancelled.error) << cancelled.message();
  EXPECT_FALSE(simulator.sensors().pairingAddress());
  // The clock moves only by hand, so the poll still scheduled after the cancellation is fired here
  // before the pairing's end is awaited.
  firePoll();
  await(pairing);
  EXPECT_EQ(pairing.code(), ZVSDKErrorCodeCancelled);
  EXPECT_EQ(pairing.message(), "Pairing canceled");
  EXPECT_TRUE(simulator.sensors().whitelist().empty());
}

TEST_F(ZVCameraSensorPairingTest, ACameraThatCannotPairNowRefusesPairingModeWithoutAPhaseRequest) {
  simulator.sensors().setPairingAvailable(false);
  Outcome entered;
  camera->enableSensorPairingMode(true, entered.completion());
  await(entered);
  EXPECT_EQ(entered.code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(entered.message(), "Pairing mode is not available");
  // The negative availability answer ends the attempt, so the camera's phase is left untouched.
  EXPECT_EQ(requestsFor(kPrefix + "pairing_phase"), 0u);
  EXPECT_FALSE(camera->isSensorPairingModeEnabled());
}

TEST_F(ZVCameraSensorPairingTest, PairingModeThatTheCameraNeverConfirmsTimesOutAfterTenSeconds) {
  // The simulator still accepts the phase request, but nobody passes the change on to the camera's
  // status, which is what the camera waits for.
  simulator.sensors().setPairingModeObserver(nullptr);
  Outcome entered;
  camera->enableSensorPairingMode(true, entered.completion());
  // The request must have arrived before the clock is examined, since the confirmation wait
  // belongs to the time after it.
  ASSERT_TRUE(waitMain([&] { return requestsFor(kPrefix + "pairing_phase") == 1; }));
  // The wait for the camera's confirmation is the one timer left.
  ASSERT_TRUE(waitMain([&] { return clock->nextDeadline() - clock->now() == platform::Clock::Duration(10s); }));
  // 9 s leaves the wait one second short; draining the main queue gives a premature completion the
  // chance to show before the count is checked. The next second makes it exactly 10 s.
  clock->advance(9s);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(entered.calls, 0);
  clock->advance(1s);
  await(entered);
  EXPECT_EQ(entered.code(), ZVSDKErrorCodeTimeout);
  EXPECT_EQ(entered.message(), "Timed out waiting for camera to Enter pairing mode");
}

TEST_F(ZVCameraSensorPairingTest, SensorCommandsAreRefusedWhileTheCameraRecords) {
  setStatus({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)}});
  // Put straight into the simulator, so that a forget command slipping through would empty the
  // list and fail the size check at the end.
  simulator.sensors().setWhitelist({{"HR strap", kStrap, false, true, true}});
  // Built by hand, because asking the camera for its paired sensors is itself refused while it
  // records.
  const auto sensor = std::make_shared<const ZVBLEPairedSensor>("HR strap", kStrap, false, true, true);
  Outcome forgot, listed, entered;
  camera->forgetSensor(sensor, forgot.completion());
  camera->requestPairedSensorsWithCompletion(
      [&](platform::ErrorPtr error, ZVCamera::PairedSensors) { listed.completion()(std::move(error)); });
  camera->enableSensorPairingMode(true, entered.completion());
  // Only the last request is awaited; the loop then demands that the two made before it have
  // completed by now too, each exactly once.
  await(entered);
  for (const Outcome* outcome : {&forgot, &listed, &entered}) {
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->code(), ZVSDKErrorCodeInvalidState);
  }
  EXPECT_EQ(forgot.message(), "Camera is recording");
  EXPECT_EQ(listed.message(), "Camera is recording");
  // The refusal happens before anything is sent: not even the availability question of the pairing
  // mode reaches the simulator.
  EXPECT_EQ(simulator.requestCount(), 0u);
  EXPECT_EQ(simulator.sensors().whitelist().size(), 1u);
}

TEST_F(ZVCameraSensorPairingTest, AWhiteListWithABadDeviceGivesTheDevicesBeforeItWithTheError) {
  // The second device has no "connected" entry, and parsing stops there. The third is complete but
  // comes after the bad one, so it is not delivered. The first gives its auto_connect as a JSON
  // true, not a number.
  simulator.respond(kPrefix + "whitelist/list",
                    test_support::SimulatedResponse::json(
                        R"({"list_id": 4, "total": 3, "index_count": 3, "index": 0, "device_array": [)"
                        R"({"name": "HR", "address": "AA:01", "mitm_paired": 1, "connected": 0, "auto_connect": true},)"
                        R"({"name": "Cadence", "address": "AA:02", "mitm_paired": 0, "auto_connect": 1},)"
                        R"({"name": "Power", "address": "AA:03", "mitm_paired": 0, "connected": 1, "auto_connect": 0}]})"));
  std::optional<ZVCamera::PairedSensors> paired;
  platform::ErrorPtr error;
  camera->requestPairedSensorsWithCompletion([&](platform::ErrorPtr e, ZVCamera::PairedSensors found) {
    error = std::move(e);
    paired = std::move(found);
  });
  // The wait is on the list, because the error and the devices parsed so far arrive in the same
  // call.
  ASSERT_TRUE(waitMain([&] { return paired.has_value(); }));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  EXPECT_EQ(error->userInfoValue(kZVSDKErrorDeveloperMessageKey)->string(), "Error parsing whitelist sensor");
  ASSERT_EQ(paired->size(), 1u);
  EXPECT_EQ((*paired)[0]->address(), "AA:01");
  // Follows from "mitm_paired": 1 in the reply, as the next two follow from "connected": 0 and
  // "auto_connect": true.
  EXPECT_TRUE((*paired)[0]->pinProtected());
  EXPECT_FALSE((*paired)[0]->connected());
  EXPECT_TRUE((*paired)[0]->autoConnectEnabled());
}

TEST_F(ZVCameraSensorPairingTest, CommandsThatNeedASensorRefuseNoneWithoutARequest) {
  Outcome forgot, autoConnect, infoRead;
  camera->forgetSensor(nullptr, forgot.completion());
  camera->enableAutoConnect(true, nullptr, autoConnect.completion());
  camera->requestPairedInfoForSensor(nullptr, [&](platform::ErrorPtr error, std::shared_ptr<const ZVBLEPairedSensor> s) {
    EXPECT_FALSE(s);
    infoRead.completion()(std::move(error));
  });
  // Adds up the three counts, so the order in which the refusals arrive does not matter.
  ASSERT_TRUE(waitMain([&] { return forgot.calls + autoConnect.calls + infoRead.calls == 3; }));
  for (const Outcome* outcome : {&forgot, &autoConnect, &infoRead}) {
    EXPECT_EQ(outcome->code(), ZVSDKErrorCodeInvalidParameter);
    EXPECT_EQ(outcome->message(), "Sensor parameter required");
  }
  // A missing sensor is noticed before a request is built, so the simulator hears nothing.
  EXPECT_EQ(simulator.requestCount(), 0u);
}

}  // namespace
