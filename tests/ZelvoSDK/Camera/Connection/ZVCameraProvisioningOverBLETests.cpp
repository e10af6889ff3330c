// The first-generation provisioning controller over the real BLE connectable and command sender on
// the simulated radio: pairing reads the pairing characteristic, each step connects and leaves the
// link closed again, the settings come from the access point's characteristics, the new name and
// password are written there (the password in no log line), and the access point comes up when
// the camera reports it so.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningController.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "tests/ZelvoSDK/Utilities/BLE/ZVBLETestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::BLESimulatedOperation;
using platform::Bytes;

// Copies just the characters, with no terminating zero, so the written values below can be
// compared byte for byte.
Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

class ZVCameraProvisioningOverBLETest : public zvble_test::ZVBLETest {
 protected:
  // Every log line, from before the link's own set-up: the access point's password must not be in one.
  http_test::VerboseLog log_;

  // The simulated camera gets its service, characteristics and values before the connectable is
  // created, so the first connection already finds them all.
  void SetUp() override {
    ZVBLETest::SetUp();
    const uint32_t properties = ble_test::CharacteristicSpec::kReadWriteNotify;
    const auto service = ZVBLECommandSender::accessPointServiceUUID();
    camera_->addService(service);
    // This one can only be read, and its value is in place from the start; reading it is the whole
    // pairing exchange in these tests.
    camera_->addCharacteristic(service, ZVBLECommandSender::pairingUUID(), platform::BLECharacteristicPropertyRead,
                               platform::bytesFromString("1"));
    for (const auto& uuid : {ZVBLECommandSender::accessPointSSIDUUID(), ZVBLECommandSender::accessPointPasswordUUID(),
                             ZVBLECommandSender::accessPointPowerUUID(), ZVBLECommandSender::accessPointStateUUID()}) {
      camera_->addCharacteristic(service, uuid, properties);
    }
    camera_->setValue(ZVBLECommandSender::accessPointSSIDUUID(), text("ZV-CAM-4821"));
    camera_->setValue(ZVBLECommandSender::accessPointPasswordUUID(), text("zevezozor"));
    auto advertisement = std::make_shared<ZVBLECameraAdvertisementInfo>();
    advertisement->setCapability(0x11);
    connectable = ZVBLEConnectable::create(device(), advertisement);
    settle();
  }
  void TearDown() override {
    connectable->finish();
    settle();
  }

  // Runs the main queue and the radio until `done` holds.
  void runUntil(const std::function<bool()>& done) {
    // Each round calls settle(), so queued work and radio replies move on while waiting. A false
    // result is recorded as a failure but does not stop the caller, which is why the tests still
    // check their counts afterwards.
    EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
      settle();
      return done();
    }));
  }

  // Runs one pairing to its end and returns its error, null on success. The callback writes to
  // locals of this function, so the wait has to come before the return.
  platform::ErrorPtr pair() {
    int calls = 0;
    platform::ErrorPtr error;
    controller->pairWithConnectionRequest(ZVConnectionRequest::create(std::string("4821"), ZVConnectionRequest::Connectables{connectable}),
                                          [&](platform::ErrorPtr e) {
                                            error = std::move(e);
                                            ++calls;
                                          });
    runUntil([&] { return calls > 0; });
    // The wait ends as soon as calls is above zero; this check adds that the completion did not
    // come twice by then.
    EXPECT_EQ(calls, 1);
    return error;
  }

  std::shared_ptr<ZVBLEConnectable> connectable;
  std::shared_ptr<ZVCameraProvisioningController> controller = ZVCameraProvisioningController::create();
};

TEST_F(ZVCameraProvisioningOverBLETest, PairReadTheSettingsRenameAndSwitchTheAccessPointOn) {
  EXPECT_FALSE(pair());
  EXPECT_TRUE(controller->pairingSucceeded());
  // One read of the characteristic is enough for the whole pairing.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Read, ZVBLECommandSender::pairingUUID()), 1u);
  EXPECT_FALSE(camera_->isConnected()) << "a pairing leaves the camera disconnected";

  // The counter is shared by the steps below and set back to 0 before each one; otherwise runUntil
  // would return at once on the previous step's count.
  int calls = 0;
  std::optional<std::string> ssid, password;
  bool defaults = false;
  controller->requestWiFiSettings(
      [&](platform::ErrorPtr error, std::optional<std::string> s, std::optional<std::string> p, bool d) {
        EXPECT_FALSE(error);
        ssid = std::move(s);
        password = std::move(p);
        defaults = d;
        ++calls;
      });
  runUntil([&] { return calls > 0; });
  EXPECT_EQ(ssid, "ZV-CAM-4821");
  EXPECT_EQ(password, "zevezozor");
  EXPECT_TRUE(defaults);
  // Reading the settings opened the link again, so this shows that the step closed it before or
  // together with its completion.
  EXPECT_FALSE(camera_->isConnected());

  const std::string secret = "Sw0rdfish-77";
  // Starts as an error, so a null value afterwards proves that the completion delivered success.
  platform::ErrorPtr renamed = platform::Error::make("test", 1);
  calls = 0;
  controller->setWiFiSSID("My_Camera1", secret, [&](platform::ErrorPtr error) {
    renamed = std::move(error);
    ++calls;
  });
  runUntil([&] { return calls > 0; });
  EXPECT_FALSE(renamed);
  // The comparison with a one-element list checks the number of writes as well as the content: the
  // name and the password are each written exactly once.
  EXPECT_EQ(camera_->writtenValues(ZVBLECommandSender::accessPointSSIDUUID()), std::vector<Bytes>{text("My_Camera1")});
  EXPECT_EQ(camera_->writtenValues(ZVBLECommandSender::accessPointPasswordUUID()), std::vector<Bytes>{text(secret)});
  EXPECT_FALSE(camera_->isConnected());

  // The access point comes up: the camera says "starting", then "up"; success follows 1.5 s later.
  platform::ErrorPtr enabled = platform::Error::make("test", 1);
  calls = 0;
  controller->enableWiFi([&](platform::ErrorPtr error) {
    enabled = std::move(error);
    ++calls;
  });
  // The step has to connect before it can write the power characteristic. Waiting for that write
  // makes sure that the states sent below arrive as answers to it and not ahead of it.
  runUntil([&] { return !camera_->writtenValues(ZVBLECommandSender::accessPointPowerUUID()).empty(); });
  EXPECT_EQ(camera_->writtenValues(ZVBLECommandSender::accessPointPowerUUID()).back(), Bytes{0x01});
  // Settling after each value delivers the two states one by one, so the controller sees the
  // intermediate state 1 before the final 3.
  for (uint8_t state : {1, 3}) {
    camera_->notify(ZVBLECommandSender::accessPointStateUUID(), Bytes{state});
    settle();
  }
  // Simulated time has to be moved by hand; settling alone would not get past the delay that
  // precedes the success.
  advance(1500ms);
  runUntil([&] { return calls > 0; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(camera_->isConnected());

  // Comes last so that the log already holds the lines of every step above, from the password
  // write to the final disconnect.
  http_test::expectNoLogLineHolds(secret);
}

TEST_F(ZVCameraProvisioningOverBLETest, ADeclinedPairingLeavesTheStepsLockedAndTheCameraDisconnected) {
  // The failure is tied to the pairing characteristic. The ATT error 15 of that read must reach
  // the caller as the SDK's own PairingCancelled error.
  camera_->script(BLESimulatedOperation::Read,
                  platform::BLESimulatedReply::fail(platform::Error::make(std::string(platform::kBluetoothATTErrorDomain), 15)),
                  ZVBLECommandSender::pairingUUID());
  const auto error = pair();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodePairingCancelled));
  EXPECT_FALSE(controller->pairingSucceeded());
  EXPECT_FALSE(camera_->isConnected());

  // Counts requests of every kind after the failed pairing, as the baseline for the locked step.
  const size_t reads = camera_->requests().size();
  platform::ErrorPtr refused;
  controller->enableWiFi([&](platform::ErrorPtr e) { refused = std::move(e); });
  // Checked before settle(), so the refusal must be given within the call. The count is compared
  // only after settling, which would also reveal a request that had merely been queued.
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidState));
  settle();
  EXPECT_EQ(camera_->requests().size(), reads) << "a locked step does not touch the link";
}

}  // namespace
