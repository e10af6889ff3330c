/*
 * Tests BLECentralManager and its peripherals against the simulated radio, with no bus in between
 * except where a test removes that radio. A request goes through the central's backend to the
 * simulated camera, which answers with a stored value or a scripted reply; Recorder, the delegate
 * of both central and peripheral, keeps each callback as a short string. After a step, settle()
 * lets the queue finish its work, so that the next take() can be compared with the full list of
 * events, and an empty list shows that nothing happened. take() removes what it returns, so each
 * comparison covers one step.
 */
#include "platform/bluetooth/BLECentralManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/SimulatedBLETestBed.h"
#include "tests/platform/bluetooth/BLEEventRecorder.h"
#include "platform/bluetooth/BLEAdvertisementData.h"
#include "platform/bluetooth/BLESimulatedRadio.h"

using namespace platform;
using ble_test::SimulatedBLETestBed;
using ble_model_test::bluetoothError;
using ble_model_test::Events;
using ble_model_test::Recorder;

namespace {

const BluetoothUUID kInfoService("180A");
const BluetoothUUID kCameraService("FEA6");
const BluetoothUUID kModel("2A24");
const BluetoothUUID kSerial("2A25");
const BluetoothUUID kCommand("B5F90072-AA8D-11E3-9046-0002A5D5C51B");
const BluetoothUUID kResponse("B5F90073-AA8D-11E3-9046-0002A5D5C51B");
constexpr const char* kCameraId = "11111111-2222-3333-4444-555555555555";
constexpr const char* kSensorId = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";


class BLECentralManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model has the stored value 48 31, which events print as 4831. The serial number has
    // none, so a test that reads it scripts the answer.
    camera_ = bed_.addPeripheral(kCameraId, "Camera",
                                 {{kInfoService, {{kModel, BLECharacteristicPropertyRead, {0x48, 0x31}}, {kSerial}}},
                                  {kCameraService, {{kCommand}, {kResponse}}}});
    // No backend is passed, so the central uses the radio that the test bed has installed.
    central_ = BLECentralManager::create(recorder_, queue_);
    settle();
    ASSERT_EQ(recorder_->take(), Events{"state 5"});
  }

  void settle() { SimulatedBLETestBed::settle(queue_); }

  // The camera, connected, with its whole GATT tree discovered and the recorder as its delegate.
  std::shared_ptr<BLEPeripheral> connectCamera() {
    // Works without a scan, since the radio already knows the camera. at() throws on an empty
    // result, so a failed lookup can't go on with an invalid element.
    auto found = central_->retrievePeripheralsWithIdentifiers({kCameraId});
    EXPECT_EQ(found.size(), 1u);
    auto p = found.at(0);
    p->setDelegate(recorder_);
    central_->connectPeripheral(p);
    settle();
    // Each step needs the result of the one before: services can be asked for only over a link,
    // and characteristics only for services already found. Hence a settle() after each.
    queue_->sync([&] { p->discoverServices(std::nullopt); });
    settle();
    queue_->sync([&] {
      for (const auto& s : p->services()) p->discoverCharacteristics(std::nullopt, s);
    });
    settle();
    // Throws away the events of the set-up, so a test that starts here sees only its own.
    recorder_->take();
    return p;
  }

  // Doesn't enter the queue itself, so it can also be called inside a queue_->sync block, as the
  // subscription tests do. Returns null when the UUID wasn't discovered.
  static std::shared_ptr<BLECharacteristic> characteristic(const std::shared_ptr<BLEPeripheral>& p,
                                                           const BluetoothUUID& uuid) {
    for (const auto& s : p->services()) {
      for (const auto& c : s->characteristics()) {
        if (c->uuid() == uuid) return c;
      }
    }
    return nullptr;
  }

  SimulatedBLETestBed bed_;
  DispatchQueuePtr queue_ = DispatchQueue::createSerial("test.ble.central");
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::shared_ptr<BLESimulatedPeripheral> camera_;
  std::shared_ptr<BLECentralManager> central_;
};

TEST_F(BLECentralManagerTest, WaitsForTheFirstStateReportAndLosesLinksAndScansSilentlyWhenThePowerGoes) {
  // A radio of its own, handed over as an explicit backend, because the one in the fixture is
  // already powered on.
  auto radio = BLESimulatedRadio::create(BLEManagerStateUnknown);
  radio->addPeripheral(kCameraId, "Camera");
  auto recorder = std::make_shared<Recorder>();
  auto central = BLECentralManager::create(recorder, queue_, {}, radio->createBackend());
  settle();
  EXPECT_EQ(central->state(), BLEManagerStateUnknown);
  // The unknown state is not announced; the first event is the first real state.
  EXPECT_TRUE(recorder->take().empty());

  // Nothing works before the radio is powered on.
  central->scanForPeripherals(std::nullopt);
  // The scan request is dropped without an event or an error.
  EXPECT_FALSE(central->isScanning());

  radio->setState(BLEManagerStatePoweredOn);
  settle();
  EXPECT_EQ(recorder->take(), Events{"state 5"});

  auto camera = central->retrievePeripheralsWithIdentifiers({kCameraId}).at(0);
  central->connectPeripheral(camera);
  central->scanForPeripherals(std::nullopt);
  settle();
  ASSERT_EQ(camera->state(), BLEPeripheralStateConnected);
  EXPECT_TRUE(central->isScanning());
  recorder->take();

  radio->setState(BLEManagerStatePoweredOff);
  settle();
  EXPECT_EQ(recorder->take(), Events{"state 4"});  // no disconnect event of its own
  // The link is gone on both sides, in the central's peripheral object and, as checked below, at
  // the simulated device.
  EXPECT_EQ(camera->state(), BLEPeripheralStateDisconnected);
  EXPECT_FALSE(central->isScanning());
  EXPECT_FALSE(radio->peripheral(kCameraId)->isConnected());
}

TEST_F(BLECentralManagerTest, WithoutAnInstalledRadioBluetoothIsUnsupported) {
  BLESimulatedRadio::uninstall();
  auto recorder = std::make_shared<Recorder>();
  auto central = BLECentralManager::create(recorder, queue_);
  // The host's BlueZ backend answers from its own thread (on a bus that does not exist in tests).
  ASSERT_TRUE(SimulatedBLETestBed::waitFor([&] { return central->state() == BLEManagerStateUnsupported; }));
  // state() can already be changed while the event is still on its way through the queue.
  settle();
  EXPECT_EQ(recorder->take(), Events{"state 2"});
  EXPECT_TRUE(central->retrievePeripheralsWithIdentifiers({kCameraId}).empty());
  bed_.radio()->install();
}

TEST_F(BLECentralManagerTest, ScanFiltersByAdvertisedServiceAndReportsOncePerScanUnlessAskedForDuplicates) {
  auto sensor = bed_.addPeripheral(kSensorId, "Sensor", {{kInfoService, {}}});
  // Has neither a name nor services; the recorder prints a missing name as "?".
  auto anonymous = bed_.addPeripheral("00000000-0000-0000-0000-0000000000AA", std::nullopt);
  auto advertiseAll = [&] {
    // Two rounds, so that a report for each advertisement can be told from one report per scan.
    for (int i = 0; i < 2; ++i) {
      camera_->advertise(-40);
      sensor->advertise(-70);
      anonymous->advertise(-90);
    }
    settle();
  };

  // Of the three devices only the camera offers FEA6. Its second advertisement in the same scan is
  // not reported, which leaves a single event.
  central_->scanForPeripherals(std::vector<BluetoothUUID>{kCameraService});
  advertiseAll();
  EXPECT_EQ(recorder_->take(), (Events{"discover Camera -40"}));

  const Value duplicates = Value::dictionary({{Value(kBLECentralManagerScanOptionAllowDuplicatesKey), Value(true)}});
  // Replaces the running scan without a stop in between. The filter is gone and duplicates are
  // allowed, so two rounds of three devices make six events, the camera among them although the
  // earlier scan had reported it.
  central_->scanForPeripherals(std::nullopt, duplicates);
  advertiseAll();
  EXPECT_EQ(recorder_->take(), (Events{"discover Camera -40", "discover Sensor -70", "discover ? -90",
                                       "discover Camera -40", "discover Sensor -70", "discover ? -90"}));
  // The options must reach the radio unchanged.
  EXPECT_EQ(bed_.radio()->scanRequests().back().options, duplicates);

  // The same peripheral object each time, with the advertisement as the backend reported it.
  const auto discovered = recorder_->discovered();
  const auto advertisements = recorder_->advertisements();
  ASSERT_GE(discovered.size(), 5u);
  // Entry 0 comes from the filtered scan, 1 to 3 from the first round of the second scan and 4 to
  // 6 from its second round. Entries 1 and 4 are therefore both the camera.
  EXPECT_EQ(discovered[1], discovered[4]);
  const Value& advertised = advertisements[1];
  EXPECT_EQ(advertised.find(kBLEAdvertisementDataLocalNameKey)->string(), "Camera");
  // No advertisement was set for the camera, so these are the services it was added with.
  EXPECT_EQ(BLEAdvertisementData::serviceUUIDsInValue(advertised),
            (std::vector<BluetoothUUID>{kInfoService, kCameraService}));

  central_->stopScan();
  EXPECT_FALSE(central_->isScanning());
  EXPECT_EQ(bed_.radio()->scanningCount(), 0u);
  advertiseAll();
  EXPECT_TRUE(recorder_->take().empty());
}

TEST_F(BLECentralManagerTest, ConnectsFailsCancelsAndLosesLinks) {
  auto camera = central_->retrievePeripheralsWithIdentifiers({kCameraId}).at(0);

  // A scripted reply serves a single request; the connects further down get the replies scripted
  // for them or the normal success.
  camera_->script(BLESimulatedOperation::Connect, BLESimulatedReply::fail(bluetoothError(kBluetoothErrorConnectionFailed)));
  central_->connectPeripheral(camera);
  settle();
  // A refused connect is reported as "fail" with its code and not as a disconnect, because there
  // was no link yet.
  EXPECT_EQ(recorder_->take(), Events{"fail Camera 10"});
  EXPECT_EQ(camera->state(), BLEPeripheralStateDisconnected);

  // A connect that the peripheral does not answer stays pending until cancelled.
  camera_->script(BLESimulatedOperation::Connect, BLESimulatedReply::hold());
  central_->connectPeripheral(camera);
  central_->connectPeripheral(camera);  // already connecting: no second request
  settle();
  EXPECT_EQ(camera->state(), BLEPeripheralStateConnecting);
  // One request from the failed attempt and one that is held. The repeated call while connecting
  // adds none.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Connect), 2u);
  central_->cancelPeripheralConnection(camera);
  settle();
  // Cancelling a pending connect ends as a disconnect without an error, and the request held at
  // the camera goes with it.
  EXPECT_EQ(recorder_->take(), Events{"disconnect Camera none"});
  EXPECT_EQ(camera_->heldCount(BLESimulatedOperation::Connect), 0u);

  central_->connectPeripheral(camera);
  settle();
  EXPECT_EQ(recorder_->take(), Events{"connect Camera"});
  EXPECT_EQ(camera->state(), BLEPeripheralStateConnected);
  camera_->disconnect(bluetoothError(kBluetoothErrorPeripheralDisconnected));
  settle();
  // A link lost from the camera's side carries the reason, here 7, whereas a cancel by the central
  // reports none.
  EXPECT_EQ(recorder_->take(), Events{"disconnect Camera 7"});
  EXPECT_EQ(camera->state(), BLEPeripheralStateDisconnected);

  central_->connectPeripheral(camera);
  settle();
  central_->cancelPeripheralConnection(camera);
  central_->cancelPeripheralConnection(camera);  // nothing left to cancel
  settle();
  // Two cancels, one event: the second finds no link and stays silent.
  EXPECT_EQ(recorder_->take(), (Events{"connect Camera", "disconnect Camera none"}));
}

TEST_F(BLECentralManagerTest, DiscoversReadsWritesAndNotifies) {
  auto camera = central_->retrievePeripheralsWithIdentifiers({kCameraId}).at(0);
  camera->setDelegate(recorder_);
  queue_->sync([&] { camera->discoverServices(std::nullopt); });  // not connected: ignored
  central_->connectPeripheral(camera);
  settle();
  recorder_->take();

  queue_->sync([&] { camera->discoverServices(std::vector<BluetoothUUID>{kInfoService}); });
  settle();
  // The service filter above left only 180A, so index 0 is that service. The filter here leaves
  // out 2A25, which the camera also has.
  queue_->sync([&] { camera->discoverCharacteristics(std::vector<BluetoothUUID>{kModel}, camera->services().at(0)); });
  settle();
  EXPECT_EQ(recorder_->take(), (Events{"services 180A none", "characteristics 180A: 2A24 none"}));

  auto model = characteristic(camera, kModel);
  ASSERT_TRUE(model);
  // Discovery brings no value; it is filled in by the read that follows.
  EXPECT_FALSE(model->value());
  queue_->sync([&] { camera->readValue(model); });
  settle();
  EXPECT_EQ(recorder_->take(), Events{"value 2A24 4831 none"});
  EXPECT_EQ(model->value(), (Bytes{0x48, 0x31}));

  // Three requests but only two events: a write without response is not acknowledged. That it
  // arrived shows in the camera's list, which holds both values in the order they were sent.
  queue_->sync([&] {
    camera->writeValue({0x01}, model, BLEWriteType::WithResponse);
    camera->writeValue({0x02}, model, BLEWriteType::WithoutResponse);
    camera->setNotifyValue(true, model);
  });
  settle();
  EXPECT_EQ(recorder_->take(), (Events{"write 2A24 none", "notifying 2A24 on none"}));
  EXPECT_EQ(camera_->writtenValues(kModel), (std::vector<Bytes>{{0x01}, {0x02}}));

  // notify() returns how many subscribers it reached: 1 here, and 0 after the subscription has
  // been turned off below.
  EXPECT_EQ(camera_->notify(kModel, {0x0A, 0x0B}), 1u);
  settle();
  EXPECT_EQ(recorder_->take(), Events{"value 2A24 0A0B none"});

  queue_->sync([&] { camera->setNotifyValue(false, model); });
  settle();
  EXPECT_EQ(recorder_->take(), Events{"notifying 2A24 off none"});
  EXPECT_EQ(camera_->notify(kModel, {0x0C}), 0u);
}

TEST_F(BLECentralManagerTest, ScriptedAnswersComeOnePerRequestAttributeFirstAndHeldOnesInOrder) {
  auto camera = connectCamera();
  auto model = characteristic(camera, kModel);
  auto serial = characteristic(camera, kSerial);
  // The reply for any characteristic is queued before the one for the serial number. The read of
  // the serial still gets its own reply, 53; the first read of the model then takes the general
  // failure, and the second, with no script left, gets the stored 4831.
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::fail(bluetoothError(kBluetoothErrorUnknown)));
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::succeed(Bytes{0x53}), kSerial);
  queue_->sync([&] {
    camera->readValue(serial);  // takes the script for its own UUID
    camera->readValue(model);   // takes the one for any
    camera->readValue(model);   // back to the stored value
  });
  settle();
  EXPECT_EQ(recorder_->take(), (Events{"value 2A25 53 none", "value 2A24 nil 0", "value 2A24 4831 none"}));

  // Unlike a scripted reply, the default isn't used up, so both writes are held, and so is the one
  // further down.
  camera_->setDefaultReply(BLESimulatedOperation::Write, BLESimulatedReply::hold());
  queue_->sync([&] {
    camera->writeValue({0x01}, model, BLEWriteType::WithResponse);
    camera->writeValue({0x02}, model, BLEWriteType::WithResponse);
  });
  settle();
  EXPECT_TRUE(recorder_->take().empty());
  EXPECT_EQ(camera_->heldCount(BLESimulatedOperation::Write), 2u);
  // Releases the oldest held request first: the write of 01 fails with code 4, then the write of
  // 02 succeeds. The third call finds nothing held and returns false.
  EXPECT_TRUE(camera_->release(BLESimulatedOperation::Write, bluetoothError(kBluetoothErrorOutOfSpace)));
  EXPECT_TRUE(camera_->release(BLESimulatedOperation::Write));
  EXPECT_FALSE(camera_->release(BLESimulatedOperation::Write));
  settle();
  EXPECT_EQ(recorder_->take(), (Events{"write 2A24 4", "write 2A24 none"}));
  EXPECT_EQ(camera_->value(kModel), Bytes{0x02});  // only the acknowledged write stored

  // Held requests die with the link.
  queue_->sync([&] { camera->writeValue({0x03}, model, BLEWriteType::WithResponse); });
  settle();
  camera_->disconnect();
  EXPECT_EQ(camera_->heldCount(BLESimulatedOperation::Write), 0u);
}

TEST_F(BLECentralManagerTest, LinksAndSubscriptionsBelongToEachCentral) {
  auto other = std::make_shared<Recorder>();
  auto otherQueue = DispatchQueue::createSerial("test.ble.other");
  // A second central on the same radio, with a queue and recorder of its own, stands for another
  // user of the same camera.
  auto otherCentral = BLECentralManager::create(other, otherQueue);
  SimulatedBLETestBed::settle(otherQueue);
  other->take();

  auto mine = connectCamera();
  queue_->sync([&] { mine->setNotifyValue(true, characteristic(mine, kResponse)); });
  settle();
  auto theirs = otherCentral->retrievePeripheralsWithIdentifiers({kCameraId}).at(0);
  theirs->setDelegate(other);
  otherCentral->connectPeripheral(theirs);
  SimulatedBLETestBed::settle(otherQueue);
  // Each central has its own peripheral object for the same identifier, so state and delegate
  // aren't shared.
  EXPECT_NE(mine, theirs);
  recorder_->take();
  other->take();

  // Both centrals are linked but only the first has subscribed, so one delivery is counted and the
  // other recorder stays empty.
  EXPECT_EQ(camera_->notify(kResponse, {0x99}), 1u);
  settle();
  SimulatedBLETestBed::settle(otherQueue);
  EXPECT_EQ(recorder_->take(), Events{"value " + kResponse.uuidString() + " 99 none"});
  EXPECT_TRUE(other->take().empty());

  otherCentral->cancelPeripheralConnection(theirs);
  SimulatedBLETestBed::settle(otherQueue);
  EXPECT_EQ(other->take(), Events{"disconnect Camera none"});
  // Cancelling ends only the link of the central that asked. The camera counts as connected as
  // long as the other link remains.
  EXPECT_EQ(mine->state(), BLEPeripheralStateConnected);
  EXPECT_TRUE(camera_->isConnected());
}

TEST_F(BLECentralManagerTest, RetrievesKnownPeripheralsByIdentifierInAnyCase) {
  central_->scanForPeripherals(std::nullopt);
  camera_->advertise();
  settle();
  // One known identifier, one that is well formed but unknown, and one that is no identifier. The
  // last two are left out of the result without an error.
  auto found = central_->retrievePeripheralsWithIdentifiers(
      {"11111111-2222-3333-4444-555555555555", "aaaaaaaa-bbbb-cccc-dddd-000000000000", "not an identifier"});
  ASSERT_EQ(found.size(), 1u);
  // Retrieval gives back the very object the scan reported, not a second one for the same device.
  EXPECT_EQ(found[0], recorder_->discovered().at(0));
  EXPECT_EQ(found[0]->identifier(), kCameraId);
  EXPECT_EQ(found[0]->name(), "Camera");
}

TEST_F(BLECentralManagerTest, AReleasedCentralHearsNothingMore) {
  auto camera = connectCamera();
  queue_->sync([&] { camera->setNotifyValue(true, characteristic(camera, kResponse)); });
  settle();
  recorder_->take();
  // The test still holds the peripheral, and the recorder is still its delegate, so the silence
  // must come from the release of the central. A notification, a lost link and a power change are
  // then tried, one for each kind of event it would have passed on.
  central_.reset();
  camera_->notify(kResponse, {0x01});
  camera_->disconnect();
  bed_.radio()->setState(BLEManagerStatePoweredOff);
  settle();
  EXPECT_TRUE(recorder_->take().empty());
}

}  // namespace
