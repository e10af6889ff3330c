/*
 * Runs BLECentralManager through the BlueZ backend against a scripted BlueZ on a private D-Bus
 * daemon, with a simulated camera behind it. A request goes from the test to the backend, over the
 * bus to ScriptedBlueZ and on to the camera; the answer comes back as a delegate call, which
 * Recorder keeps as a short string. These answers cross threads, so a test waits with
 * takeAtLeast() for the events of one step before it starts the next. The fixture lets a test
 * begin only after the first power report, and skips it where no dbus-daemon is installed.
 */
#include "platform/bluetooth/BLEBlueZBackend.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/bluetooth/BLECentralManager.h"
#include "support/PrivateDBusDaemon.h"
#include "support/ScriptedBlueZ.h"
#include "support/SimulatedBLETestBed.h"
#include "tests/platform/bluetooth/BLEEventRecorder.h"

using namespace platform;
using ble_model_test::Events;
using ble_model_test::Recorder;
using ble_test::ScriptedBlueZ;
using ble_test::SimulatedBLETestBed;

namespace {

const BluetoothUUID kInfoService("180A");
const BluetoothUUID kCameraService("FEA6");
const BluetoothUUID kModel("2A24");
const BluetoothUUID kPairing("B5F90079-AA8D-11E3-9046-0002A5D5C51B");
const BluetoothUUID kCommand("B5F90072-AA8D-11E3-9046-0002A5D5C51B");
const BluetoothUUID kResponse("B5F90073-AA8D-11E3-9046-0002A5D5C51B");
// The form identifierForAddress() gives to A1:B2:C3:D4:E5:F6: the twelve hex digits of the address
// at the end and zeros before them. The pairing test uses the same address in a device path.
constexpr const char* kCameraId = "00000000-0000-0000-0000-A1B2C3D4E5F6";

bool waitFor(const std::function<bool()>& condition) { return SimulatedBLETestBed::waitFor(condition); }

// Events until `count` of them came (a guard against a hang, not a time-out under test).
Events takeAtLeast(Recorder& recorder, size_t count) {
  // Gathers batches until there are enough. The result can hold more than `count`, so comparing it
  // with an exact list also catches a surplus event that has already come; if the wait gives up it
  // holds fewer, and the comparison fails.
  Events all;
  waitFor([&] {
    for (auto& e : recorder.take()) all.push_back(std::move(e));
    return all.size() >= count;
  });
  return all;
}

// The sockets this process has open; a backend's bus connection is one of them.
size_t openSockets() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be closed between the listing and the reading of its link; such an entry is
    // skipped. Links of sockets read like "socket:[4711]", hence the prefix test.
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with("socket:")) ++count;
  }
  return count;
}

class BLEBlueZBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body but still runs TearDown, which then resets pointers
    // that are null.
    if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    // BlueZ must own its name on the bus before the backend is created; with nobody there the
    // first report would be "state 2", as in BLEBlueZBackendStateTest.
    bluez_ = std::make_unique<ScriptedBlueZ>(bed_.radio(), bus_.address());
    ASSERT_TRUE(bluez_->ownsName());
    camera_ = bed_.addPeripheral(kCameraId, "Camera",
                                 {{kInfoService, {{kModel, BLECharacteristicPropertyRead, {0x48, 0x31}}}},
                                  {kCameraService, {{kCommand}, {kResponse}, {kPairing, BLECharacteristicPropertyRead}}}});
    BLEAdvertisementData advertisement;
    advertisement.localName = "Camera";
    advertisement.manufacturerData = Bytes{0x34, 0x12, 0x01, 0x02, 0x03};
    advertisement.serviceUUIDs = {kCameraService};
    advertisement.serviceData = {{kCameraService, Bytes{0x0A, 0x1B}}};
    camera_->setAdvertisement(advertisement);
    central_ = BLECentralManager::create(recorder_, queue_, {}, BLEBlueZBackend::create(bus_.address()));
    // State 5 is powered on. Taking it here means that a test starts with an empty recorder.
    ASSERT_EQ(takeAtLeast(*recorder_, 1), Events{"state 5"});
  }
  void TearDown() override {
    // The central goes first, while BlueZ is still on the bus, so that no backend is left watching
    // BlueZ disappear.
    central_.reset();
    bluez_.reset();
  }

  // Scans until the camera was seen once.
  std::shared_ptr<BLEPeripheral> discoverCamera() {
    central_->scanForPeripherals(std::nullopt);
    // The scan starts on the backend's thread; advertise until BlueZ passes one on.
    EXPECT_TRUE(waitFor([&] {
      // Advertises anew on each poll, because an advertisement sent before the scan has started is
      // lost.
      camera_->advertise(-50);
      bluez_->sync();
      return !recorder_->discovered().empty();
    }));
    // Without the duplicates option the camera's later advertisements in this scan are not news.
    for (int i = 0; i < 3; ++i) camera_->advertise(-40);
    bluez_->sync();
    central_->stopScan();
    // Drops the discovery events, so callers see only what follows. The list behind discovered()
    // is separate and survives take().
    recorder_->take();
    const auto discovered = recorder_->discovered();
    return discovered.empty() ? nullptr : discovered.front();
  }

  // The camera, connected, with its GATT tree discovered and the recorder as its delegate.
  std::shared_ptr<BLEPeripheral> connectCamera() {
    auto p = discoverCamera();
    if (!p) return nullptr;
    p->setDelegate(recorder_);
    central_->connectPeripheral(p);
    EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"connect Camera"});
    // Calls on the peripheral are made on the central's serial queue, so they don't run alongside
    // the work that queue does for the central.
    queue_->sync([&] { p->discoverServices(std::nullopt); });
    EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"services 180A FEA6 none"});
    queue_->sync([&] {
      // One request for each of the two services, hence the wait for two events below. Their order
      // isn't checked.
      for (const auto& s : p->services()) p->discoverCharacteristics(std::nullopt, s);
    });
    takeAtLeast(*recorder_, 2);
    return p;
  }

  std::shared_ptr<BLECharacteristic> characteristic(const std::shared_ptr<BLEPeripheral>& p, const BluetoothUUID& uuid) {
    std::shared_ptr<BLECharacteristic> found;
    // Walks the tree on the queue, so it can't change under the loops. The result is null when no
    // service has the UUID, which the tests assert before use.
    queue_->sync([&] {
      for (const auto& s : p->services()) {
        for (const auto& c : s->characteristics()) {
          if (c->uuid() == uuid) found = c;
        }
      }
    });
    return found;
  }

  // Members are destroyed in reverse order, so the test bed and the bus, on which the others
  // depend, go last.
  SimulatedBLETestBed bed_;
  ble_test::PrivateDBusDaemon bus_;
  std::unique_ptr<ScriptedBlueZ> bluez_;
  std::shared_ptr<BLESimulatedPeripheral> camera_;
  DispatchQueuePtr queue_ = DispatchQueue::createSerial("test.bluez.central");
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::shared_ptr<BLECentralManager> central_;
};

TEST(BLEBlueZBackendAddressTest, IdentifiersComeFromAddressesAndNothingElse) {
  // Mixed case in the address comes out as capitals.
  EXPECT_EQ(BLEBlueZBackend::identifierForAddress("a1:b2:C3:d4:e5:f6"), "00000000-0000-0000-0000-A1B2C3D4E5F6");
  // In turn: nothing, five groups, seven groups, the wrong separator, and a digit that isn't
  // hexadecimal. Each must give no identifier rather than a partly filled one.
  for (const char* bad : {"", "A1:B2:C3:D4:E5", "A1:B2:C3:D4:E5:F6:07", "A1-B2-C3-D4-E5-F6", "G1:B2:C3:D4:E5:F6"}) {
    EXPECT_FALSE(BLEBlueZBackend::identifierForAddress(bad)) << bad;
  }
}

TEST(BLEBlueZBackendStateTest, WithoutBlueZOnTheBusOrWithoutABusBluetoothIsUnsupported) {
  ble_test::PrivateDBusDaemon bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  // The first address is a working bus on which nobody owns the BlueZ name. The second can't be
  // connected to at all, since /dev/null is not a directory. Both must end in the same "state 2".
  for (const std::string& address : {bus.address(), std::string("unix:path=/dev/null/no-bus")}) {
    auto recorder = std::make_shared<Recorder>();
    auto central = BLECentralManager::create(recorder, DispatchQueue::createSerial("test.bluez.none"), {},
                                             BLEBlueZBackend::create(address));
    EXPECT_EQ(takeAtLeast(*recorder, 1), Events{"state 2"}) << address;
    // Requests are ignored, never a hang or a crash.
    central->scanForPeripherals(std::nullopt);
    EXPECT_TRUE(central->retrievePeripheralsWithIdentifiers({kCameraId}).empty());
  }
}

TEST_F(BLEBlueZBackendTest, PowerFollowsTheAdapter) {
  bed_.radio()->setState(BLEManagerStatePoweredOff);
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"state 4"});
  bed_.radio()->setState(BLEManagerStatePoweredOn);
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"state 5"});
}

TEST_F(BLEBlueZBackendTest, DiscoveryCarriesTheAdvertisementOncePerScan) {
  auto p = discoverCamera();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->identifier(), kCameraId);
  const auto advertisements = recorder_->advertisements();
  // discoverCamera() advertised at least four times in this scan, yet just one advertisement may
  // be reported.
  ASSERT_EQ(advertisements.size(), 1u);
  const Value& advertisement = advertisements.front();
  EXPECT_EQ(advertisement.find(kBLEAdvertisementDataLocalNameKey)->string(), "Camera");
  EXPECT_EQ(advertisement.find(kBLEAdvertisementDataManufacturerDataKey)->bytesPtr()[0], (Bytes{0x34, 0x12, 0x01, 0x02, 0x03}));
  EXPECT_EQ(BLEAdvertisementData::serviceUUIDsInValue(advertisement), std::vector<BluetoothUUID>{kCameraService});
  // Service data is looked up by the UUID in its short string form.
  EXPECT_EQ(advertisement.find(kBLEAdvertisementDataServiceDataKey)->find("FEA6")->bytesPtr()[0], (Bytes{0x0A, 0x1B}));
  ASSERT_EQ(central_->retrievePeripheralsWithIdentifiers({kCameraId}).size(), 1u);
}

TEST_F(BLEBlueZBackendTest, ReadWriteAndNotifyReachTheCamera) {
  auto p = connectCamera();
  ASSERT_TRUE(p);
  auto model = characteristic(p, kModel);
  auto command = characteristic(p, kCommand);
  auto response = characteristic(p, kResponse);
  ASSERT_TRUE(model && command && response);

  queue_->sync([&] { p->readValue(model); });
  // One answer, not a second one for BlueZ's Value echo.
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"value 2A24 4831 none"});

  queue_->sync([&] { p->setNotifyValue(true, response); });
  // The exact comparison also covers the read above: if an echo of its value came late, it would
  // turn up here as an extra event.
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"notifying B5F90073-AA8D-11E3-9046-0002A5D5C51B on none"});
  // The camera now answers a write with two notifications, the written bytes and then 99. Writing
  // 01 02 therefore makes three events: the acknowledgement, 0102 and 99.
  ble_test::respondToWrites(camera_, kCommand, kResponse, [](const Bytes& v) { return std::vector<Bytes>{v, {0x99}}; });
  queue_->sync([&] { p->writeValue({0x01, 0x02}, command, BLEWriteType::WithResponse); });
  EXPECT_EQ(takeAtLeast(*recorder_, 3), (Events{"write B5F90072-AA8D-11E3-9046-0002A5D5C51B none",
                                                "value B5F90073-AA8D-11E3-9046-0002A5D5C51B 0102 none",
                                                "value B5F90073-AA8D-11E3-9046-0002A5D5C51B 99 none"}));
  queue_->sync([&] { p->writeValue({0x07}, command, BLEWriteType::WithoutResponse); });
  // A write without response brings no write event, so the camera's own record is watched. Two
  // values are expected: the acknowledged one from before and this one.
  EXPECT_TRUE(waitFor([&] { return camera_->writtenValues(kCommand).size() == 2; }));
  EXPECT_EQ(camera_->writtenValues(kCommand).back(), Bytes{0x07});
}

TEST_F(BLEBlueZBackendTest, ValuesOver512BytesAreRefusedBothWays) {
  auto p = connectCamera();
  ASSERT_TRUE(p);
  auto model = characteristic(p, kModel);
  auto command = characteristic(p, kCommand);
  // One byte over the limit. The read must end in error 13 with no value, not in a value cut to
  // 512 bytes.
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::succeed(Bytes(513, 0xAB)));
  queue_->sync([&] { p->readValue(model); });
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"value 2A24 nil 13"});
  queue_->sync([&] { p->writeValue(Bytes(513, 0x01), command, BLEWriteType::WithResponse); });
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"write B5F90072-AA8D-11E3-9046-0002A5D5C51B 13"});
  // The write was refused before it reached the camera, not answered by it.
  EXPECT_TRUE(camera_->writtenValues(kCommand).empty());
  // 512 bytes pass.
  queue_->sync([&] { p->writeValue(Bytes(512, 0x01), command, BLEWriteType::WithResponse); });
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"write B5F90072-AA8D-11E3-9046-0002A5D5C51B none"});
}

TEST_F(BLEBlueZBackendTest, UnreadableSignalsAreDroppedAndTheLinkLives) {
  auto p = connectCamera();
  ASSERT_TRUE(p);
  auto response = characteristic(p, kResponse);
  queue_->sync([&] { p->setNotifyValue(true, response); });
  takeAtLeast(*recorder_, 1);
  // The unreadable signal goes out first and the good one after it. Since the list below must be
  // exactly the value 42, the bad one may neither produce an event nor stop the next from
  // arriving.
  bluez_->sendMalformedValue(camera_->identifier(), kResponse);
  camera_->notify(kResponse, {0x42});
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"value B5F90073-AA8D-11E3-9046-0002A5D5C51B 42 none"});
}

TEST_F(BLEBlueZBackendTest, ADeviceThatVanishesMidReadFailsItOnce) {
  auto p = connectCamera();
  ASSERT_TRUE(p);
  auto model = characteristic(p, kModel);
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::hold());
  queue_->sync([&] { p->readValue(model); });
  // The read must have reached the camera before the device is removed; otherwise the test could
  // pass without a request in flight.
  ASSERT_TRUE(waitFor([&] { return camera_->heldCount(BLESimulatedOperation::Read) == 1; }));
  bluez_->removeDevice(camera_->identifier());
  // Code 7 is the error for a peripheral that disconnected. The pending read gets no value event
  // of its own; the disconnect is the one report of its failure.
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"disconnect Camera 7"});
  // BlueZ's late error answer to the read, and the radio's own disconnect, change nothing.
  camera_->release(BLESimulatedOperation::Read);
  bluez_->sync();
  // An empty block on a serial queue runs after what was queued before it. Together with the sync
  // of the bus this gives a late event time to be recorded before the check for none.
  queue_->sync([] {});
  EXPECT_TRUE(recorder_->take().empty());
  EXPECT_EQ(p->state(), BLEPeripheralStateDisconnected);
}

TEST_F(BLEBlueZBackendTest, PairingGoesThroughTheAgentOnlyForOurOwnRequests) {
  // Set before the connection is made, so the read below is the request that triggers the pairing.
  bluez_->requirePairing(kPairing);
  auto p = connectCamera();
  ASSERT_TRUE(p);
  auto pairing = characteristic(p, kPairing);
  queue_->sync([&] { p->readValue(pairing); });
  // The two spaces are deliberate: the characteristic was added without a value, so an empty
  // string stands between UUID and error.
  EXPECT_EQ(takeAtLeast(*recorder_, 1), Events{"value B5F90079-AA8D-11E3-9046-0002A5D5C51B  none"});
  EXPECT_EQ(bluez_->agentRequests(), 1);
  EXPECT_TRUE(bluez_->isPaired(camera_->identifier()));

  // Anyone else on the bus asking the agent is refused.
  auto agent = bluez_->agent();
  ASSERT_TRUE(agent);
  // A connection of its own gives the caller a different bus name from BlueZ's, although it
  // addresses the same agent object.
  auto stranger = sdbus::createSessionBusConnectionWithAddress(bus_.address());
  auto proxy = sdbus::createProxy(*stranger, agent->first, agent->second);
  // BlueZ's object path for the camera's address, with underscores for the colons. The device is a
  // real and already paired one, so a refusal isn't due to an unknown device.
  const std::string device = "/org/bluez/hci0/dev_A1_B2_C3_D4_E5_F6";
  for (const char* method : {"RequestAuthorization", "RequestPinCode"}) {
    try {
      auto call = proxy->createMethodCall("org.bluez.Agent1", method);
      call << sdbus::ObjectPath(device);
      proxy->callMethod(call);
      // Reached only if the agent answered without an error, which is the failure this loop looks
      // for.
      ADD_FAILURE() << method << " was accepted";
    } catch (const sdbus::Error& error) {
      EXPECT_EQ(error.getName(), "org.bluez.Error.Rejected") << method;
    }
  }
}

TEST_F(BLEBlueZBackendTest, StoppingEndsTheBusThreadAndLaterRequestsReachNothing) {
  auto p = connectCamera();
  ASSERT_TRUE(p);
  auto model = characteristic(p, kModel);
  auto response = characteristic(p, kResponse);
  ASSERT_TRUE(model && response);
  queue_->sync([&] { p->setNotifyValue(true, response); });
  ASSERT_EQ(takeAtLeast(*recorder_, 1), Events{"notifying B5F90073-AA8D-11E3-9046-0002A5D5C51B on none"});

  // Taken while the backend is connected, so exactly one socket fewer is expected after the stop.
  // The second stop must not close another.
  const size_t sockets = openSockets();
  central_->stopBackend();
  // The thread closes its connection as its last step; the stop has joined it.
  EXPECT_EQ(openSockets(), sockets - 1);
  central_->stopBackend();
  EXPECT_EQ(openSockets(), sockets - 1);

  // Connecting and scanning have already raised some of these counters, so later values are
  // compared with these and not with zero.
  const size_t reads = camera_->requestCount(BLESimulatedOperation::Read);
  const size_t scans = bed_.radio()->scanRequests().size();
  const size_t cancels = camera_->requestCount(BLESimulatedOperation::CancelConnection);
  // Requests and incoming changes are both tried after the stop: a read, a scan and a cancel must
  // not reach the camera or the radio, and a notification and a power change must not reach the
  // recorder.
  queue_->sync([&] { p->readValue(model); });
  central_->scanForPeripherals(std::nullopt);
  central_->cancelPeripheralConnection(p);
  camera_->notify(kResponse, {0x42});
  bed_.radio()->setState(BLEManagerStatePoweredOff);
  bluez_->sync();
  queue_->sync([] {});
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Read), reads);
  EXPECT_EQ(bed_.radio()->scanRequests().size(), scans);
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::CancelConnection), cancels);
  EXPECT_TRUE(recorder_->take().empty());
  EXPECT_FALSE(central_->isScanning());
}

}  // namespace
