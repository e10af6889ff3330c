// The camera scenarios of the BLE stack, each run on both backends: the simulated radio itself,
// and BlueZ over D-Bus (the scripted BlueZ serving the same simulated camera on a private bus).
// Each scenario waits on conditions, never on settling alone, since BlueZ answers from other
// threads.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/DateTime/ZVSetDateTimeCommand.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVPairBTCStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/bluetooth/BLEBlueZBackend.h"
#include "tests/ZelvoSDK/Camera/Control/Commands/CommandTestSupport.h"
#include "tests/ZelvoSDK/Camera/Discovery/BLEDiscoveryTestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::BLESimulatedOperation;
using platform::BLESimulatedReply;
using platform::Bytes;
using zvble_test::Backend;

constexpr const char* kPairingCameraId = "22222222-2222-3333-4444-666666666666";

// Hands the test parameter to the base fixture as the backend to set up. The scenarios then branch
// on `bluez_` for steps that only the scripted BlueZ has, so one test body serves both backends.
class BLECameraOnEachBackendTest : public cmdtest::CommandTest, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }

  // The camera is gone: over BlueZ its objects leave the bus, on the radio the link drops.
  void vanish(const std::shared_ptr<platform::BLESimulatedPeripheral>& peripheral) {
    if (bluez_) {
      bluez_->removeDevice(peripheral->identifier());
    } else {
      peripheral->disconnect(zvble_test::bluetoothError(platform::kBluetoothErrorPeripheralDisconnected));
    }
  }

  // A camera of its own with the pairing characteristic, known to the central and connected.
  std::shared_ptr<ZVBLEConnectable> connectedPairingCamera() {
    pairingCamera_ = bed_.addPeripheral(
        kPairingCameraId, "VEXA 4821",
        {{ZVBLECommandSender::accessPointServiceUUID(),
          {ble_test::CharacteristicSpec(ZVBLECommandSender::pairingUUID(), platform::BLECharacteristicPropertyRead,
                                        platform::bytesFromString("1"))}}});
    // Over BlueZ the read of this characteristic has to trigger pairing, so the requirement is set
    // before the camera is connected and read.
    if (bluez_) bluez_->requirePairing(ZVBLECommandSender::pairingUUID());
    makeKnown(pairingCamera_);
    auto info = std::make_shared<ZVBLECameraAdvertisementInfo>();
    info->setCapability(0x11);
    auto connectable = ZVBLEConnectable::create(device(kPairingCameraId), info);
    // A count instead of a flag lets the check after the wait catch a completion that ran twice.
    int calls = 0;
    platform::ErrorPtr error;
    connectable->connectWithCompletionBlock([&](platform::ErrorPtr e) {
      ++calls;
      error = std::move(e);
    });
    runUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error);
    return connectable;
  }

  // Returns the completion's error, null when pairing succeeded, and leaves the verdict to the
  // caller, since one test expects success and another a refusal. Only the single completion is
  // checked here.
  platform::ErrorPtr pair(const std::shared_ptr<ZVBLEConnectable>& connectable) {
    int calls = 0;
    platform::ErrorPtr error;
    connectable->pairWithCompletionBlock([&](platform::ErrorPtr e) {
      ++calls;
      error = std::move(e);
    });
    runUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    return error;
  }

  // Kept as a member so that a test can still script the camera's replies after
  // connectedPairingCamera() has returned.
  std::shared_ptr<platform::BLESimulatedPeripheral> pairingCamera_;
};

TEST_P(BLECameraOnEachBackendTest, TheScannerFindsTheCameraWithItsModelAndCapabilities) {
  auto scanner = ZVBLENetworkScanner::create(central_);
  auto recorder = std::make_shared<blediscovery_test::ScanRecorder>();
  scanner->setDelegate(recorder);
  scanner->start();
  camera_->setName("VEXA 9999");
  camera_->setAdvertisement(blediscovery_test::cameraAdvertisement(
      "VEXA 9999", blediscovery_test::manufacturerData(1, 0x01, 21, 0x11), blediscovery_test::serviceData(0x12, 0x34)));
  // Each poll advertises again, so the test does not depend on the scan having reached the radio
  // before the first advertisement.
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
    camera_->advertise();
    if (bluez_) bluez_->sync();
    return !recorder->added.empty();
  }));
  scanner->stop();
  settle();
  // The scanner's filter and its wish for duplicates reached the radio, through BlueZ too.
  const auto requests = bed_.radio()->scanRequests();
  // Stops the test here if no scan was recorded, because back() on an empty list is undefined.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().services, std::optional(ZVBLENetworkScanner::defaultServiceUUIDs()));
  const platform::Value* duplicates = requests.back().options.find(platform::kBLECentralManagerScanOptionAllowDuplicatesKey);
  EXPECT_TRUE(duplicates && duplicates->toBool());
  ASSERT_FALSE(recorder->added.empty());
  auto result = std::dynamic_pointer_cast<ZVBLEScanResult>(recorder->added.front());
  ASSERT_TRUE(result);
  // The expected identifier follows from the advertisement set above: model 21 and the service
  // data bytes 0x12 and 0x34.
  EXPECT_EQ(result->identifier(), "211234");
  EXPECT_EQ(result->model(), 21u);
  const auto properties = result->bleConnectable()->properties();
  EXPECT_EQ(*properties.find(ZVConnectablePropertyKey_BLECommandAndControlSupport), platform::Value(true));
  EXPECT_EQ(*properties.find(ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport), platform::Value(true));
  // The expected identifier goes through onBackend() because the two backends need not name the
  // same camera alike.
  EXPECT_EQ(result->bleConnectable()->identifier(), onBackend(zvble_test::kCameraId));
}

TEST_P(BLECameraOnEachBackendTest, TheConnectableConnectsAndPairs) {
  auto connectable = connectedPairingCamera();
  EXPECT_FALSE(pair(connectable));
  if (bluez_) {
    // Over BlueZ the read that pairs went through our agent once.
    EXPECT_EQ(bluez_->agentRequests(), 1);
    EXPECT_TRUE(bluez_->isPaired(kPairingCameraId));
  }
}

TEST_P(BLECameraOnEachBackendTest, APairingTheUserRefusesIsReportedAsCancelled) {
  auto connectable = connectedPairingCamera();
  // The refusal is produced differently on each backend: BlueZ has the pairing turned down, while
  // the radio fails the read that pairs with ATT error 15. Both must reach the caller as the same
  // SDK error code.
  if (bluez_) {
    bluez_->refusePairing();
  } else {
    pairingCamera_->script(BLESimulatedOperation::Read,
                           BLESimulatedReply::fail(platform::Error::make(std::string(platform::kBluetoothATTErrorDomain), 15)));
  }
  auto error = pair(connectable);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ZVSDKErrorCodePairingCancelled);
}

TEST_P(BLECameraOnEachBackendTest, SettingTheDateAndTimeIsOneRoundTrip) {
  // The reply repeats the first written byte, which is the command's id, then a zero byte and two
  // bytes of data. The completion must deliver only AB CD, without the two leading bytes.
  bleReplies = [](const Bytes& written) { return Bytes{written[0], 0x00, 0xAB, 0xCD}; };
  auto& done = newRecorder();
  // Taken before the command starts, so that the wait below can tell the command's own delayed
  // call from those already pending.
  const size_t pending = pendingCalls();
  std::make_shared<ZVSetDateTimeCommand>(std::chrono::system_clock::now())->executeWithBLECommandSender(ble, done.block());
  waitForDelayScheduled(pending);
  // The delayed call hangs on the manual clock, so the command cannot finish until the test moves
  // time forward. Waiting for the call to be scheduled first matters: time advanced earlier would
  // not count towards it.
  advance(1900ms);
  waitFor(done);
  ASSERT_EQ(done.calls(), 1);
  EXPECT_FALSE(done.last()->error());
  EXPECT_EQ(done.last()->data(), platform::Value(Bytes{0xAB, 0xCD}));
  const auto payloads = blePayloads();
  // A single payload proves the one round trip. It is nine bytes long and begins with the id 0x0D
  // that the scripted reply echoes.
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0].size(), 9u);
  EXPECT_EQ(payloads[0][0], 0x0D);
}

TEST_P(BLECameraOnEachBackendTest, ANotifiedStatusReachesItsCommand) {
  auto updater = ZVBLEStatusUpdater::create(peripheral_);
  auto command = ZVPairBTCStatusCommand::create();
  std::vector<platform::ErrorPtr> outcomes;
  command->setCompletionBlock(
      [&outcomes](const std::shared_ptr<ZVBTCStatusCommandBase>&, const platform::ErrorPtr& error) {
        outcomes.push_back(error);
      });
  updater->registerStatus(command);
  // A camera's notification reaches only a central that has subscribed, so both payloads would be
  // lost if they were sent before this holds.
  runUntil([&] { return camera_->isNotifying(ZVBLECommandSender::networkManagementResponseUUID()); });
  // The payloads differ only in their last byte: 0x02 must give an error and 0x01 success. Sending
  // both shows that the command stays registered after a failure and that outcomes arrive in
  // order.
  for (const Bytes& payload : {Bytes{0x03, 0x06, 0x08, 0x02}, Bytes{0x03, 0x06, 0x08, 0x01}}) {
    for (const auto& packet : bletest::framed(payload)) {
      camera_->notify(ZVBLECommandSender::networkManagementResponseUUID(), packet);
    }
  }
  runUntil([&] { return outcomes.size() >= 2; });
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0]);
  EXPECT_EQ(outcomes[0]->code(), 3);  // timed out
  EXPECT_FALSE(outcomes[1]);
  // The completion block holds a reference to the local `outcomes`, so the status is unregistered
  // before that vector goes out of scope.
  updater->unregisterStatus(command);
  settle();
}

TEST_P(BLECameraOnEachBackendTest, ACameraThatVanishesMidRequestFailsItOnce) {
  // Holding the read keeps the request unanswered, which leaves a window for the camera to vanish
  // in the middle of it.
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::hold(), zvble_test::kModel);
  auto request = std::make_shared<const ZVBLECameraRequest>(peripheral_, std::vector<platform::BluetoothUUID>{zvble_test::kModel},
                                                            zvble_test::kInfoService);
  int successes = 0;
  std::vector<platform::ErrorPtr> failures;
  manager_->READ(
      request, [&](const auto&, const platform::Value&) { ++successes; },
      [&](const auto&, const platform::ErrorPtr& error) { failures.push_back(error); });
  // The camera must really have received the read before it vanishes; otherwise the test would
  // cover a request that was never sent.
  runUntil([&] { return camera_->heldCount(BLESimulatedOperation::Read) == 1; });
  vanish(camera_);
  runUntil([&] { return !failures.empty(); });
  // The camera's late answer and the response timer find nothing left to complete.
  camera_->release(BLESimulatedOperation::Read);
  if (bluez_) bluez_->sync();
  advanceSeconds(60);
  EXPECT_EQ(successes, 0);
  // Exactly one failure is required: the lost link, the late answer and the expired timer must not
  // each report their own.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0]);
}

TEST_P(BLECameraOnEachBackendTest, WithoutBluetoothAScanEndsAtOnceWithNothing) {
  // Declared before `central` and so destroyed after it, which keeps the private bus running while
  // the local manager pointer is still held.
  std::unique_ptr<ble_test::PrivateDBusDaemon> emptyBus;
  std::shared_ptr<ZVBLECentralManager> central = central_;
  if (bluez_) {
    // A bus with no org.bluez on it.
    emptyBus = std::make_unique<ble_test::PrivateDBusDaemon>();
    central = ZVBLECentralManager::create(platform::BLEBlueZBackend::create(emptyBus->address()));
  } else {
    bed_.radio()->setState(platform::BLEManagerStateUnsupported);
  }
  // The state may arrive from another thread, so the scan starts only once the central has seen
  // that Bluetooth is unsupported.
  runUntil([&] { return central->state() == platform::BLEManagerStateUnsupported; });
  int calls = 0;
  bool gotPeripheral = false;
  central->scanForPeripheralsWithServices(std::nullopt, {}, [&](std::shared_ptr<ZVBLEPeripheral> peripheral) {
    ++calls;
    // Accumulates over all calls, so a later null cannot hide a peripheral delivered earlier.
    gotPeripheral = gotPeripheral || peripheral != nullptr;
  });
  runUntil([&] { return calls > 0; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(gotPeripheral);
  EXPECT_FALSE(central->isScanning());
}

// The name function makes a failing test show its backend. GoogleTest accepts only unique names of
// letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(Backends, BLECameraOnEachBackendTest,
                         ::testing::Values(Backend::SimulatedRadio, Backend::BlueZ),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return info.param == Backend::BlueZ ? std::string("BlueZ") : std::string("SimulatedRadio");
                         });

}  // namespace
