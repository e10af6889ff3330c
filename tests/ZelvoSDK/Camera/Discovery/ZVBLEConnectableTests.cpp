/*
 * Drives a BLE connectable and a scan result resolver against simulated peripherals and checks the
 * errors and state they leave behind. Completions may come later than the call, so a test starts
 * an operation, lets the simulation run through settle or waitFor, and then reads a counter and an
 * error filled in by the callback. The connectable tests share a camera with one readable pairing
 * characteristic, and pairing needs a connection first. The resolver tests copy model and firmware
 * text from a camera into a scan result, and a last test checks the hexadecimal parsing by itself.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResultResolver.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Utilities/BLE/ZVBLETestSupport.h"

namespace {

using platform::BLESimulatedOperation;
using platform::BLESimulatedReply;

constexpr const char* kPairingCameraId = "22222222-2222-3333-4444-555555555555";

// Sets nothing but the capability bits, so two connectables built this way for the same device can
// differ only through those bits.
std::shared_ptr<const ZVBLECameraAdvertisementInfo> withCapability(uint64_t capability) {
  auto info = std::make_shared<ZVBLECameraAdvertisementInfo>();
  info->setCapability(capability);
  return info;
}

// Gives an empty string for a null error, a missing entry or an entry that is not a string, so a
// comparison with the expected text fails cleanly instead of crashing.
std::string developerMessage(const platform::ErrorPtr& error) {
  const platform::Value* message = error ? error->userInfoValue(kZVSDKErrorDeveloperMessageKey) : nullptr;
  return message && message->isString() ? message->string() : std::string();
}

struct Outcome {
  int calls = 0;
  platform::ErrorPtr error;
  // The block captures this, so the Outcome must stay alive and in place until the block can no
  // longer run. Counting the calls, rather than setting a flag, lets a test notice a completion
  // that runs twice.
  ZVConnectableCompletionBlock block() {
    return [this](platform::ErrorPtr e) {
      ++calls;
      error = std::move(e);
    };
  }
};

class ZVBLEConnectableTest : public zvble_test::ZVBLETest {
 protected:
  void SetUp() override {
    zvble_test::ZVBLETest::SetUp();
    pairingCamera_ = bed_.addPeripheral(
        kPairingCameraId, "VEXA 4821",
        {{ZVBLECommandSender::accessPointServiceUUID(),
          {ble_test::CharacteristicSpec(ZVBLECommandSender::pairingUUID(), platform::BLECharacteristicPropertyRead,
                                        platform::bytesFromString("1"))}}});
    settle();
    connectable_ = ZVBLEConnectable::create(device(kPairingCameraId), withCapability(0x11));
  }

  // An ASSERT that fails here leaves this helper but not the test that called it; the test body
  // runs on with the failure recorded.
  void connect() {
    Outcome connected;
    connectable_->connectWithCompletionBlock(connected.block());
    settle();
    ASSERT_EQ(connected.calls, 1);
    ASSERT_EQ(connected.error, nullptr);
    ASSERT_TRUE(connectable_->isReady());
  }

  // Returns null for success. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value. If the completion does not come, null is returned too, but the failure
  // is already recorded.
  platform::ErrorPtr pair() {
    Outcome paired;
    connectable_->pairWithCompletionBlock(paired.block());
    EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
      settle();
      return paired.calls > 0;
    }));
    EXPECT_EQ(paired.calls, 1);
    return paired.error;
  }

  std::shared_ptr<platform::BLESimulatedPeripheral> pairingCamera_;
  std::shared_ptr<ZVBLEConnectable> connectable_;
};

// The first connectable has capability 0x11 (bits 0 and 4) and must show both properties as true.
// The second has 0x20 (bit 5) and must show no command and control support and no status updater,
// yet still offer a command sender. Asking twice must give the same updater and sender objects.
TEST_F(ZVBLEConnectableTest, PropertiesAndUpdaterFollowTheCapabilityBits) {
  EXPECT_EQ(connectable_->identifier(), kPairingCameraId);
  EXPECT_EQ(connectable_->networkType(), ZVNetworkTypeBLE);
  EXPECT_EQ(*connectable_->properties().find(ZVConnectablePropertyKey_BLECommandAndControlSupport), platform::Value(true));
  EXPECT_EQ(*connectable_->properties().find(ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport), platform::Value(true));
  EXPECT_NE(connectable_->statusUpdater(), nullptr);
  EXPECT_EQ(connectable_->statusUpdater(), connectable_->statusUpdater());

  auto plain = ZVBLEConnectable::create(device(kPairingCameraId), withCapability(0x20));
  // An unsupported feature is stored as false, not left out: the result of find is dereferenced,
  // so the key has to exist.
  EXPECT_EQ(*plain->properties().find(ZVConnectablePropertyKey_BLECommandAndControlSupport), platform::Value(false));
  EXPECT_NE(plain->commandSender(), nullptr);
  EXPECT_EQ(plain->commandSender(), plain->commandSender());
  EXPECT_EQ(plain->statusUpdater(), nullptr);
  EXPECT_NE(plain->description().find(kPairingCameraId), std::string::npos);
}

// The connection state is checked before anything is sent, hence the empty request list next to
// the InvalidState error.
TEST_F(ZVBLEConnectableTest, PairingBeforeConnectingFailsWithoutTraffic) {
  const auto error = pair();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidState));
  EXPECT_EQ(developerMessage(error), "Device must be connected");
  EXPECT_TRUE(pairingCamera_->requests().empty());
}

// Pairing consists of one read of the pairing characteristic; a second read would fail the count.
TEST_F(ZVBLEConnectableTest, PairingReadsThePairingCharacteristic) {
  connect();
  EXPECT_EQ(pair(), nullptr);
  EXPECT_EQ(pairingCamera_->requestCount(BLESimulatedOperation::Read, ZVBLECommandSender::pairingUUID()), 1u);
}

// The domain and code describe the simulated cause; sdkCode and message are what the caller of
// pair must see in its place.
struct PairFailure {
  const char* name;
  std::string domain;
  int64_t code;
  int64_t sdkCode;
  const char* message;
};

class PairFailureTable : public ZVBLEConnectableTest, public ::testing::WithParamInterface<PairFailure> {};

TEST_P(PairFailureTable, MapsTheReadError) {
  const PairFailure& c = GetParam();
  connect();
  auto cause = platform::Error::make(c.domain, c.code);
  // The failing reply has to be in place before pair, which issues the read.
  pairingCamera_->script(BLESimulatedOperation::Read, BLESimulatedReply::fail(cause));
  const auto error = pair();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, c.sdkCode)) << platform::describeError(error);
  EXPECT_EQ(developerMessage(error), c.message);
  // The original error must survive as the underlying error, with its domain and code unchanged,
  // so callers can still see the cause.
  ASSERT_NE(error->underlyingError(), nullptr);
  EXPECT_TRUE(error->underlyingError()->is(c.domain, c.code));
}

// Domain and code decide together. Code 15 in the ATT domain becomes PairingCancelled, code 5 in
// the same domain becomes PairingError, and code 15 in the general Bluetooth domain is a
// PairingError too.
INSTANTIATE_TEST_SUITE_P(
    Errors, PairFailureTable,
    ::testing::Values(PairFailure{"Declined", std::string(platform::kBluetoothATTErrorDomain), 15,
                                  ZVSDKErrorCodePairingCancelled, "Pairing canceled"},
                      PairFailure{"OtherATT", std::string(platform::kBluetoothATTErrorDomain), 5,
                                  ZVSDKErrorCodePairingError, "Error during pair"},
                      PairFailure{"Fifteen elsewhere", std::string(platform::kBluetoothErrorDomain), 15,
                                  ZVSDKErrorCodePairingError, "Error during pair"}),
    [](const auto& info) {
      // A parameter name may hold only letters, digits and underscores, so "Fifteen elsewhere"
      // becomes "Fifteenelsewhere".
      std::string name = info.param.name;
      std::erase(name, ' ');
      return name;
    });

// Readiness drops as soon as finish returns, with no settle in between. The scripted failure is
// tied to the Connect operation, so the disconnect that follows does not use it up. That
// disconnect also shows that a null completion is accepted.
TEST_F(ZVBLEConnectableTest, FailedConnectAndFinishClearReadiness) {
  connect();
  connectable_->finish();
  EXPECT_FALSE(connectable_->isReady());
  pairingCamera_->script(BLESimulatedOperation::Connect, BLESimulatedReply::fail(zvble_test::bluetoothError(10)));
  connectable_->disconnectWithCompletionBlock(nullptr);
  settle();
  Outcome connected;
  connectable_->connectWithCompletionBlock(connected.block());
  settle();
  EXPECT_EQ(connected.calls, 1);
  EXPECT_NE(connected.error, nullptr);
  EXPECT_FALSE(connectable_->isReady());
}

// The resolver reads the Device Information service of the fixture's camera.
class ZVBLEScanResultResolverTest : public zvble_test::ZVBLETest {
 protected:
  // The name "Camera" is a marker: a test can tell whether the resolver replaced it or left it
  // alone.
  std::shared_ptr<ZVBLEScanResult> result() {
    auto scanResult = std::make_shared<ZVBLEScanResult>("4821", ZVBLEConnectable::create(device(), nullptr));
    scanResult->setDisplayName("Camera");
    return scanResult;
  }
};

// The model text is read as hexadecimal, so "0x15" gives model 21, and that number gives the
// display name. The local resolver pointer keeps the resolver alive until its answer arrives. The
// answer carries the same scan result object, updated in place.
TEST_F(ZVBLEScanResultResolverTest, ResolvesModelVersionAndNameThenDisconnects) {
  camera_->setValue(zvble_test::kModel, platform::bytesFromString("0x15"));
  camera_->setValue(zvble_test::kFirmware, platform::bytesFromString("H22.01.01.10.00"));
  auto scanResult = result();
  auto peripheral = connectedCamera();
  auto resolver = std::dynamic_pointer_cast<ZVBLEScanResultResolver>(scanResult->resolver());
  ASSERT_NE(resolver, nullptr);
  EXPECT_NE(resolver, scanResult->resolver());  // a new one at every call
  int calls = 0;
  platform::ErrorPtr error;
  resolver->resolveWithTimeout(5, [&](std::shared_ptr<ZVScanResult> r, platform::ErrorPtr e) {
    ++calls;
    error = e;
    EXPECT_EQ(r, scanResult);
  });
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
    settle();
    return calls > 0;
  }));
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(scanResult->model(), 21u);
  EXPECT_EQ(scanResult->displayName(), "VEXA5 Cubrae");
  EXPECT_EQ(scanResult->version()->stringValue(), ZVVersion("H22.01.01.10.00").stringValue());
  EXPECT_FALSE(camera_->isConnected());
}

// Nothing connects the camera here, so resolving ends in InvalidState, and the model 5 and the
// name "Camera" set beforehand must remain.
TEST_F(ZVBLEScanResultResolverTest, UnconnectedPeripheralFailsAndKeepsTheResult) {
  auto scanResult = result();
  scanResult->setModel(5);
  auto resolver = scanResult->resolver();
  platform::ErrorPtr error;
  int calls = 0;
  resolver->resolveWithTimeout(5, [&](std::shared_ptr<ZVScanResult>, platform::ErrorPtr e) {
    ++calls;
    error = e;
  });
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
    settle();
    return calls > 0;
  }));
  ASSERT_EQ(calls, 1);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidState)) << platform::describeError(error);
  EXPECT_EQ(scanResult->model(), 5u);
  EXPECT_EQ(scanResult->displayName(), "Camera");
}

TEST_F(ZVBLEScanResultResolverTest, ReleasedResolverAnswersNothing) {
  auto scanResult = result();
  auto peripheral = connectedCamera();
  int calls = 0;
  // The resolver is a temporary that is destroyed at the end of this statement, while its read is
  // still to finish.
  scanResult->resolver()->resolveWithTimeout(5, [&](std::shared_ptr<ZVScanResult>, platform::ErrorPtr) { ++calls; });
  // The read still runs to its end: the camera is disconnected once it is over.
  EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor([&] {
    settle();
    return !camera_->isConnected();
  }));
  // One more settle gives a late completion the chance to arrive before the count is checked.
  settle();
  EXPECT_EQ(calls, 0);
}

// The 0x prefix is optional, letter case does not matter, and parsing stops at the first character
// that is not a hexadecimal digit: "1fz" gives 0x1F. Text with no leading digit, such as "H11" or
// "", gives no value. Twenty F digits need 80 bits, so the result is held at UINT64_MAX.
TEST(ZVBLEScanResultResolverHex, ParsesHexadecimalText) {
  EXPECT_EQ(ZVBLEScanResultResolver::hexadecimalNumber("15"), 0x15u);
  EXPECT_EQ(ZVBLEScanResultResolver::hexadecimalNumber("0x1F"), 0x1Fu);
  EXPECT_EQ(ZVBLEScanResultResolver::hexadecimalNumber("1fz"), 0x1Fu);
  EXPECT_EQ(ZVBLEScanResultResolver::hexadecimalNumber("H11"), std::nullopt);
  EXPECT_EQ(ZVBLEScanResultResolver::hexadecimalNumber(""), std::nullopt);
  EXPECT_EQ(ZVBLEScanResultResolver::hexadecimalNumber("FFFFFFFFFFFFFFFFFFFF"), UINT64_MAX);
}

}  // namespace
