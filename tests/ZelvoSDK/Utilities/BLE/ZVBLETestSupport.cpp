/*
 * Builds and tears down the simulated Bluetooth surroundings that the BLE tests share, with the
 * central talking either directly to a simulated radio or to a scripted BlueZ over a private
 * D-Bus. Set-up adds the camera to the radio first and then creates the central; over BlueZ it
 * also starts the bus, the service and the backend, in that order, and scans until the camera is
 * known. Because BlueZ answers arrive from other threads, those steps poll for a condition before
 * they settle the queues.
 */
#include "ZVBLETestSupport.h"

#include "platform/bluetooth/BLEBlueZBackend.h"

namespace zvble_test {

using ble_test::CharacteristicSpec;

PeripheralNotifications::PeripheralNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  auto& center = platform::NotificationCenter::defaultCenter();
  const std::shared_ptr<const void> object = peripheral;
  // Passing the peripheral as the object limits the observer to its notifications.
  tokens_.push_back(center.addObserver(std::string(kZVBLEPeripheralDidConnectNotification), object,
                                       [this](const platform::Notification&) { events_.push_back("connect"); }));
  tokens_.push_back(center.addObserver(
      std::string(kZVBLEPeripheralDidDisconnectNotification), object, [this](const platform::Notification& n) {
        const platform::Value* entry = n.userInfo.find(kZVBLEPeripheralDidDisconnectErrorKey);
        // Overwritten on each disconnect, so one without an error clears what an earlier one left.
        lastError = entry ? entry->objectAs<platform::Error>() : nullptr;
        events_.push_back(lastError ? "disconnect " + describe(lastError) : "disconnect");
      }));
}

PeripheralNotifications::~PeripheralNotifications() {
  // The callbacks capture this object's address, so they must be unregistered before its members
  // go.
  for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::string describe(const platform::ErrorPtr& error) {
  if (!error) return "none";
  return error->domain() + " " + std::to_string(error->code());
}

void ZVBLETest::SetUp() {
  camera_ = bed_.addPeripheral(
      kCameraId, "Camera",
      {{kInfoService,
        {CharacteristicSpec(kModel, platform::BLECharacteristicPropertyRead, platform::bytesFromString("H11")),
         CharacteristicSpec(kSerial, platform::BLECharacteristicPropertyRead, platform::bytesFromString("C321")),
         CharacteristicSpec(kFirmware, platform::BLECharacteristicPropertyRead, platform::bytesFromString("1.0"))}},
       {kControlService, {CharacteristicSpec(kCommand), CharacteristicSpec(kResponse)}}});
  if (backend() == Backend::SimulatedRadio) {
    central_ = ZVBLECentralManager::create();
    settle();
    return;
  }
  bus_ = std::make_unique<ble_test::PrivateDBusDaemon>();
  // Skipping returns from this function only and leaves central_ null. A derived SetUp that goes
  // on to use the central has to check for the skip first.
  if (bus_->address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  bluez_ = std::make_unique<ble_test::ScriptedBlueZ>(bed_.radio(), bus_->address());
  ASSERT_TRUE(bluez_->ownsName());
  bluezBackend_ = platform::BLEBlueZBackend::create(bus_->address());
  central_ = ZVBLECentralManager::create(bluezBackend_);
  ASSERT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] { return central_->state() == bed_.radio()->state(); }));
  settle();
  // With the radio in another state the camera stays unknown to the central, and a test has to
  // call makeKnown() itself once the radio is on.
  if (bed_.radio()->state() == platform::BLEManagerStatePoweredOn) makeKnown(camera_);
}

ZVBLETest::~ZVBLETest() {
  // Null for the simulated radio, and also when SetUp returned before it created the backend.
  if (!bluezBackend_) return;
  // Blocks still queued on the central's queue, the main queue or an operation's may hold the
  // central's backend after the fixture let go of it, and so destroy it on a pool thread that
  // nothing waits for: its D-Bus thread would still release messages while the bus goes, the
  // next test runs, or the exit frees the D-Bus library's own state. So this thread waits until
  // it holds the backend alone and destroys it, joining that thread.
  central_.reset();
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] { return bluezBackend_.use_count() == 1; }))
      << "the BlueZ backend is held after its test";
  // The bus and the scripted BlueZ are members, destroyed only after this body, so they still
  // exist while the backend shuts down.
  bluezBackend_.reset();
}

std::string ZVBLETest::onBackend(std::string_view identifier) const {
  return backend() == Backend::BlueZ ? ble_test::ScriptedBlueZ::backendIdentifierOf(identifier) : std::string(identifier);
}

void ZVBLETest::makeKnown(const std::shared_ptr<platform::BLESimulatedPeripheral>& peripheral) {
  if (backend() != Backend::BlueZ || !peripheral) return;
  const std::string identifier = onBackend(peripheral->identifier());
  central_->scanForPeripheralsWithServices(std::nullopt, {}, [](std::shared_ptr<ZVBLEPeripheral>) {});
  // Advertises again on every poll, so an advertisement that comes too early for the scan costs
  // only another round.
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
    peripheral->advertise();
    bluez_->sync();
    return central_->peripheralWithIdentifier(identifier) != nullptr;
  }));
  central_->stopScan();
  settle();
}

// Returns null, with a failure recorded, if the central does not know the camera. The checks below
// do not end the test either, so a camera that failed to connect is still returned.
std::shared_ptr<ZVBLEPeripheralDevice> ZVBLETest::connectedCamera() {
  auto camera = device();
  Completion connected;
  if (!camera) {
    ADD_FAILURE() << "the camera is not known";
    return camera;
  }
  camera->connectWithCompletionBlock(connected.block());
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] { return connected.calls > 0; }));
  // Settling before the count lets a wrongly repeated completion show up as a second call.
  settle();
  EXPECT_EQ(connected.calls, 1);
  EXPECT_FALSE(connected.error);
  return camera;
}

}  // namespace zvble_test
