/*
 * Runs the central manager against a simulated radio and checks which callbacks it makes, in what
 * order and how often. A test asks for a scan, lookup or connection, lets the queues drain with
 * settle(), changes something on the radio side, such as an advertisement or a power state, and
 * settles again before it looks. The shared fixture supplies the central, the camera peripheral
 * and the test bed, and parameterized fixtures choose the radio's first state or the backend. One
 * test needs a process of its own, because the shared central outlives the test that makes it.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECentralManager.h"

#include <gtest/gtest.h>

#include "ZVBLETestSupport.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using namespace platform;
using namespace zvble_test;

namespace {

// Every call of one scan's discovery callback: the peripheral, or null for "no more".
struct Discoveries {
  // Kept in order of arrival, nulls included, so that a missing or repeated end of scan shows up
  // as a wrong list.
  std::vector<std::shared_ptr<ZVBLEPeripheral>> calls;
  // The returned block captures this object by address, so a Discoveries must stay in place for as
  // long as the central may still call it.
  ZVBLECentralManager::DiscoverPeripheralsBlock block() {
    return [this](std::shared_ptr<ZVBLEPeripheral> p) { calls.push_back(std::move(p)); };
  }
  // Turns the calls into text that compares in one step: a camera followed by the end of the scan
  // gives {"Camera", "none"}.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : calls) out.push_back(p ? p->name() : "none");
    return out;
  }
};

using Names = std::vector<std::string>;

// A null error and an error without a message both give an empty string, so comparing with a real
// text fails in either case instead of crashing.
std::string developerMessage(const ErrorPtr& error) {
  const Value* message = error ? error->userInfoValue(kZVSDKErrorDeveloperMessageKey) : nullptr;
  return message ? message->string() : "";
}

class ScanRefusedTest : public ZVBLETest, public ::testing::WithParamInterface<BLEManagerState> {
 protected:
  // GetParam() is already valid in the constructor, so the state goes to the base fixture and is
  // in place before the test body asks for anything.
  ScanRefusedTest() : ZVBLETest(GetParam()) {}
};

TEST_P(ScanRefusedTest, ScanWhileBluetoothIsUnusableAnswersOnceWithNoneAndStartsNothing) {
  Discoveries scan;
  central_->scanForPeripheralsWithServices(std::nullopt, {}, scan.block());
  settle();
  // Advertising after the refusal shows that the block was dropped: had the central kept it for
  // later, "Camera" would follow "none" in the list.
  camera_->advertise();
  settle();
  EXPECT_EQ(scan.names(), Names{"none"});
  EXPECT_TRUE(bed_.radio()->scanRequests().empty());
  EXPECT_FALSE(central_->isScanning());
}

INSTANTIATE_TEST_SUITE_P(States, ScanRefusedTest,
                         ::testing::Values(BLEManagerStateUnsupported, BLEManagerStateUnauthorized,
                                           BLEManagerStatePoweredOff));

// One path from an undecided radio state to a decided one, with the complete list of calls that
// the waiting scan must have received at the end.
struct LateStateCase {
  BLEManagerState first;  // the radio's state when the scan is asked for
  BLEManagerState next;
  Names expected;
};

// Lets the test framework print a readable case on failure. It is found through the namespace of
// its argument, so it has to stay beside the struct.
void PrintTo(const LateStateCase& c, std::ostream* os) { *os << c.first << " then " << c.next; }

class ScanBeforeUsableStateTest : public ZVBLETest, public ::testing::WithParamInterface<LateStateCase> {
 protected:
  ScanBeforeUsableStateTest() : ZVBLETest(GetParam().first) {}
};

TEST_P(ScanBeforeUsableStateTest, WaitsForTheNextStateChange) {
  Discoveries scan;
  central_->scanForPeripheralsWithServices(std::nullopt, {}, scan.block());
  settle();
  // Neither an answer nor a radio request yet: the scan is parked until the radio's state is
  // known.
  EXPECT_TRUE(scan.calls.empty());
  EXPECT_TRUE(bed_.radio()->scanRequests().empty());

  // The state changes before the camera advertises. After power on, the parked scan must already
  // be running to catch the advertisement; after power off, "none" has been given and the
  // advertisement must add nothing.
  bed_.radio()->setState(GetParam().next);
  settle();
  camera_->advertise();
  settle();
  EXPECT_EQ(scan.names(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(States, ScanBeforeUsableStateTest,
                         ::testing::Values(LateStateCase{BLEManagerStateUnknown, BLEManagerStatePoweredOn, {"Camera"}},
                                           LateStateCase{BLEManagerStateUnknown, BLEManagerStatePoweredOff, {"none"}},
                                           LateStateCase{BLEManagerStateResetting, BLEManagerStatePoweredOn, {"Camera"}}));

class ZVBLECentralManagerTest : public ZVBLETest {};

TEST_F(ZVBLECentralManagerTest, ReportsNamedPeripheralsOnlyWithTheirLatestAdvertisement) {
  // Two ways of having no name, an absent one here and an empty one below. Both must be kept from
  // the callback.
  auto unnamed = bed_.addPeripheral(kSensorId, std::nullopt);
  auto emptyName = bed_.addPeripheral("00000000-0000-0000-0000-0000000000EE", "");
  const Value options = Value::dictionary({{Value(kBLECentralManagerScanOptionAllowDuplicatesKey), Value(true)}});
  Discoveries scan;
  central_->scanForPeripheralsWithServices(std::nullopt, options, scan.block());
  settle();
  EXPECT_EQ(bed_.radio()->scanRequests().at(0).options, options);  // handed on unchanged

  camera_->advertise();
  unnamed->advertise();
  emptyName->advertise();
  // The second advertisement keeps the name but brings manufacturer data and a service. The checks
  // below read these from the wrapper, so they fail if it still holds what came first.
  BLEAdvertisementData second;
  second.localName = "Camera";
  second.manufacturerData = Bytes{0x2A, 0x01, 0x02};
  second.serviceUUIDs = {kControlService};
  camera_->setAdvertisement(second);
  camera_->advertise();
  settle();

  // Four advertisements were sent and two are reported, both from the camera. Fatal on mismatch,
  // because the lines below index into the list.
  ASSERT_EQ(scan.names(), (Names{"Camera", "Camera"}));
  EXPECT_EQ(scan.calls[0], scan.calls[1]);  // the same wrapper while it is held
  auto wrapper = std::dynamic_pointer_cast<ZVBLEPeripheralDevice>(scan.calls[1]);
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(*wrapper->advertisementData().find(kBLEAdvertisementDataManufacturerDataKey), Value(Bytes{0x2A, 0x01, 0x02}));
  EXPECT_EQ(wrapper->advertisementServiceUUIDs(), std::vector<BluetoothUUID>{kControlService});
  EXPECT_EQ(wrapper->identifier(), kCameraId);
}

TEST_F(ZVBLECentralManagerTest, ASecondScanTakesOverAndStopEndsItWithOneNone) {
  Discoveries first, second;
  // Both scans are asked for before anything is advertised, so a call to the first block could
  // only come from the takeover itself.
  central_->scanForPeripheralsWithServices(std::vector<BluetoothUUID>{kControlService}, {}, first.block());
  central_->scanForPeripheralsWithServices(std::nullopt, {}, second.block());
  settle();
  camera_->advertise();
  settle();
  central_->stopScan();
  central_->stopScan();  // nothing under way any more
  settle();
  // Sent after the stop to show that the second block is no longer called; its list must end with
  // the single "none".
  camera_->advertise();
  settle();
  EXPECT_TRUE(first.calls.empty());  // replaced without a final none
  EXPECT_EQ(second.names(), (Names{"Camera", "none"}));
  EXPECT_FALSE(central_->isScanning());
  EXPECT_EQ(bed_.radio()->scanningCount(), 0u);
}

TEST_F(ZVBLECentralManagerTest, PowerOffDisconnectsEveryKnownPeripheralWithTheStateText) {
  auto sensorPeer = bed_.addPeripheral(kSensorId, "Sensor", {{kInfoService, {ble_test::CharacteristicSpec(kModel)}}});
  auto camera = connectedCamera();
  auto sensor = device(kSensorId);
  Completion sensorConnected;
  sensor->connectWithCompletionBlock(sensorConnected.block());
  settle();
  ASSERT_EQ(sensorConnected.calls, 1);
  // The recorders are made once both peripherals are connected, so the power loss is the only
  // event they should hold.
  PeripheralNotifications cameraNotes(camera), sensorNotes(sensor);
  // Holding the answer keeps the read pending, which leaves the power loss as the one thing that
  // can end it.
  camera_->setDefaultReply(BLESimulatedOperation::Read, BLESimulatedReply::hold());
  DataCompletion read;
  camera->readDataFromCharacteristic(kModel, kInfoService, read.block());
  settle();

  bed_.radio()->setState(BLEManagerStatePoweredOff);
  settle();
  const std::string expected = "disconnect " + std::string(ZVSDKErrorDomain) + " 8";
  EXPECT_EQ(cameraNotes.take(), Names{expected});
  EXPECT_EQ(sensorNotes.take(), Names{expected});
  EXPECT_EQ(developerMessage(cameraNotes.lastError), "Bluetooth is currently powered off");
  EXPECT_EQ(developerMessage(sensorNotes.lastError), "Bluetooth is currently powered off");
  // The pending read ends exactly once, without data, and with the same text as the disconnect
  // notifications.
  EXPECT_EQ(read.calls, 1);
  EXPECT_FALSE(read.data);
  EXPECT_EQ(developerMessage(read.error), "Bluetooth is currently powered off");
}

TEST_F(ZVBLECentralManagerTest, APendingConnectEndsWhenThePowerGoes) {
  camera_->setDefaultReply(BLESimulatedOperation::Connect, BLESimulatedReply::hold());
  auto camera = device();
  camera->setConnectionTimeout(0);  // nothing else would ever end it
  Completion connect;
  camera->connectWithCompletionBlock(connect.block());
  settle();
  bed_.radio()->setState(BLEManagerStatePoweredOff);
  settle();
  EXPECT_EQ(connect.calls, 1);
  EXPECT_EQ(developerMessage(connect.error), "Bluetooth is currently powered off");
}

TEST_F(ZVBLECentralManagerTest, FindsPeripheralsByIdentifier) {
  // A well-formed identifier that no peripheral has and a string that is no identifier at all both
  // give null.
  EXPECT_FALSE(central_->peripheralWithIdentifier("99999999-9999-9999-9999-999999999999"));
  EXPECT_FALSE(central_->peripheralWithIdentifier("not a uuid"));

  auto held = central_->peripheralWithIdentifier(kCameraId);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->name(), "Camera");
  EXPECT_EQ(central_->peripheralWithIdentifier("11111111-2222-3333-4444-555555555555"), held);

  // Wrappers are held weakly: once released, the next lookup makes a fresh one for the same
  // platform peripheral.
  auto platformPeripheral = held->cbPeripheral();
  // Observes the wrapper without keeping it alive. If it expires on the reset below, neither the
  // central nor the platform peripheral held a strong reference.
  std::weak_ptr<ZVBLEPeripheralDevice> weak = held;
  held.reset();
  EXPECT_TRUE(weak.expired());
  auto fresh = central_->peripheralWithIdentifier(kCameraId);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->cbPeripheral(), platformPeripheral);
}

TEST_F(ZVBLECentralManagerTest, StoppingTheSharedBackendDoesNothingUntilTheSharedCentralIsMadeThenStopsIt) {
  // In a process of its own, where the shared central was never made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, where a failed expectation would not count in the parent.
  // The result therefore travels as the exit code, which is 0 only if the central worked after the
  // early stop, dropped the scan after the later ones, and is still the same shared instance.
  EXPECT_EXIT(
      {
        ZVBLECentralManager::stopSharedBackend();
        auto shared = ZVBLECentralManager::sharedInstance();
        ble_test::SimulatedBLETestBed::settle(shared->cbQueue());
        const bool working = shared->state() == BLEManagerStatePoweredOn;
        ZVBLECentralManager::stopSharedBackend();
        ZVBLECentralManager::stopSharedBackend();
        shared->scanForPeripheralsWithServices(std::nullopt, {}, nullptr);
        ble_test::SimulatedBLETestBed::settle(shared->cbQueue());
        const bool stopped = bed_.radio()->scanRequests().empty() && !shared->isScanning();
        std::exit(working && stopped && ZVBLECentralManager::sharedInstance() == shared ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A program's end: the central stays, its backend is gone.
class StoppedBackendTest : public ZVBLETest, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

TEST_P(StoppedBackendTest, LaterRequestsAreDroppedAndNothingAnswers) {
  // Fetched while the backend still runs, so that the connect below is refused because of the stop
  // and not for want of a peripheral.
  auto camera = device();
  ASSERT_TRUE(camera);
  PeripheralNotifications notifications(camera);
  central_->stopBackend();
  central_->stopBackend();  // a second stop does nothing

  // The baseline is taken after the stop, so the later comparison counts only requests made from
  // here on.
  const size_t scans = bed_.radio()->scanRequests().size();
  Discoveries scan;
  central_->scanForPeripheralsWithServices(std::nullopt, {}, scan.block());
  Completion connect;
  camera->connectWithCompletionBlock(connect.block());
  settle();
  camera_->advertise();
  // Would disconnect every known peripheral, were the central still told.
  bed_.radio()->setState(BLEManagerStatePoweredOff);
  // Present only with one of the backends, hence the null check. It is synchronized before
  // settling so that a late event gets its chance to arrive and be noticed.
  if (bluez_) bluez_->sync();
  settle();

  EXPECT_EQ(bed_.radio()->scanRequests().size(), scans);
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Connect), 0u);
  EXPECT_TRUE(scan.calls.empty());
  // A connect asked for after the stop gets neither success nor error, so code that runs at
  // shutdown must not wait for its completion.
  EXPECT_EQ(connect.calls, 0);
  EXPECT_TRUE(notifications.take().empty());
  // The radio is off by now, but the central keeps the last state it was told.
  EXPECT_EQ(central_->state(), BLEManagerStatePoweredOn);
  EXPECT_FALSE(central_->isScanning());
}

// The same body runs on both backends. The generator gives each case a name made of letters only,
// as test names may not contain punctuation.
INSTANTIATE_TEST_SUITE_P(Backends, StoppedBackendTest, ::testing::Values(Backend::SimulatedRadio, Backend::BlueZ),
                         [](const auto& info) { return info.param == Backend::BlueZ ? "BlueZ" : "SimulatedRadio"; });

}  // namespace
