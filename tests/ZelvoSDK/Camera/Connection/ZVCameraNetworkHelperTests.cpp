/*
 * Drives ZVCameraNetworkHelper::enableNetwork with a simulated scanner and checks which error the
 * completion gets and whether a scan or a connection is left behind. The fixture makes Wi-Fi count
 * as enabled, and BLE as supported but still to be found. A test calls enable(), moves simulated
 * time, feeds in advertisements and then reads the shared calls and error members that the
 * completion fills. The advertisements differ only in the four digits of the name, so those decide
 * whether the camera is taken for the wanted one.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraNetworkHelper.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraCommandInfo.h"
#include "tests/ZelvoSDK/Camera/Discovery/BLEDiscoveryTestSupport.h"

namespace blediscovery_test {
namespace {

using namespace std::chrono_literals;

// A camera with serial number ending in 4821 whose command set lists BLE (a BLE sender is known)
// but whose BLE link is not up (only a Wi-Fi status updater).
class ZVCameraNetworkHelperTest : public BLEDiscoveryTest {
 protected:
  void SetUp() override {
    BLEDiscoveryTest::SetUp();
    camera = ZVCamera::create(
        cameratest::descriptorWithJSON(R"({"info": {"serial_number": "C3441324564821", "model_number": 12}})"));
    senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(std::make_shared<zvtest::FakeSender>(ZVNetworkTypeBLE, std::set<std::string, std::less<>>{}));
    updaters = ZVStatusUpdaterManager::create();
    wifiUpdater->snapshot = platform::Value(platform::Dictionary());
    updaters->registerStatusUpdater(wifiUpdater);
    camera->setCommandSenderManager(senders);
    camera->setStatusUpdateManager(updaters);
    // The camera's command set lists BLE.
    senders->setCommandInfo({{"status", ZVCameraCommandInfo("status", {ZVNetworkTypeWiFi, ZVNetworkTypeBLE})}});
    settle();
  }

  // The counter is not reset here, so a second enable() in one test must bring calls to 2. The
  // callbacks capture the fixture, and the scanner is handed over through a function instead of
  // directly.
  void enable(int64_t networkType) {
    ZVCameraNetworkHelper::enableNetwork(
        networkType, camera,
        [this](platform::ErrorPtr e) {
          ++calls;
          error = std::move(e);
        },
        [this] { return scanner_; });
  }

  cameratest::StatusCommandClasses statusCommandClasses;
  std::shared_ptr<cameratest::FakeStatusUpdater> wifiUpdater =
      std::make_shared<cameratest::FakeStatusUpdater>(ZVNetworkTypeWiFi);
  std::shared_ptr<ZVCommandSenderManager> senders;
  std::shared_ptr<ZVStatusUpdaterManager> updaters;
  std::shared_ptr<ZVCamera> camera;
  int calls = 0;
  platform::ErrorPtr error;
};

TEST_F(ZVCameraNetworkHelperTest, AlreadyEnabledNetworkCompletesAtOnceWithoutScanning) {
  // Nothing runs the queue between the call and the checks, so the completion has to arrive before
  // enableNetwork returns.
  enable(ZVNetworkTypeWiFi);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, nullptr);
  EXPECT_FALSE(scanner_->isScanning());
}

TEST_F(ZVCameraNetworkHelperTest, UnsupportedRequestsFailWithCodeSeven) {
  // The 7 is a network type argument here, not an error code.
  enable(7);
  ASSERT_EQ(calls, 1);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  // The BLE sender stays registered and only the command set changes, so this refusal must come
  // from the command set no longer listing BLE.
  senders->setCommandInfo({{"status", ZVCameraCommandInfo("status", {ZVNetworkTypeWiFi})}});
  enable(ZVNetworkTypeBLE);
  ASSERT_EQ(calls, 2);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  EXPECT_FALSE(scanner_->isScanning());
}

TEST_F(ZVCameraNetworkHelperTest, FindsTheCameraAfterThreeSecondsStopsAndConnects) {
  enable(ZVNetworkTypeBLE);
  EXPECT_TRUE(scanner_->isScanning());
  elapse(3s);
  // Capability 0: no BLE status, so the snapshot goes over the Wi-Fi updater.
  advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 12, 0x00)));
  settle();
  EXPECT_FALSE(scanner_->isScanning());
  ASSERT_EQ(calls, 1);
  EXPECT_TRUE(camera_->isConnected());
  // The completion is the camera's own snapshot answer.
  platform::ErrorPtr snapshotError;
  bool answered = false;
  camera->requestSnapshotWithcompletion([&](platform::ErrorPtr e) {
    answered = true;
    snapshotError = e;
  });
  settle();
  ASSERT_TRUE(answered);
  // Either outcome of the snapshot is accepted, as long as enableNetwork reported the same one.
  EXPECT_EQ(error == nullptr, snapshotError == nullptr);
  if (error && snapshotError) {
    EXPECT_EQ(error->code(), snapshotError->code());
  }
  // With the 3 s above this passes the ten-second scan limit, so a timeout left running would
  // raise calls to 2.
  elapse(10s);
  EXPECT_EQ(calls, 1);
}

TEST_F(ZVCameraNetworkHelperTest, OnlyOtherCamerasEndsAfterTenSecondsWithATimeout) {
  enable(ZVNetworkTypeBLE);
  elapse(3s);
  advertise(camera_, cameraAdvertisement("VEXA 9999", manufacturerData(1, 0x01, 12, 0x00)));
  // 3 s + 6.9 s = 9.9 s, just short of the limit; the next 200 ms bring it to 10.1 s, just past
  // it.
  elapse(6900ms);
  EXPECT_EQ(calls, 0);
  elapse(200ms);
  ASSERT_EQ(calls, 1);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeNetwork));
  ASSERT_NE(error->underlyingError(), nullptr);
  EXPECT_TRUE(error->underlyingError()->is(ZVSDKErrorDomain, ZVSDKErrorCodeTimeout));
  EXPECT_FALSE(camera_->isConnected());
}

TEST_F(ZVCameraNetworkHelperTest, FailedConnectIsANetworkErrorOverTheCause) {
  // The failing reply must be scripted before the advertisement arrives, because finding the
  // camera starts the connect.
  camera_->script(platform::BLESimulatedOperation::Connect,
                  platform::BLESimulatedReply::fail(zvble_test::bluetoothError(10)));
  enable(ZVNetworkTypeBLE);
  advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 12, 0x00)));
  settle();
  ASSERT_EQ(calls, 1);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeNetwork));
  ASSERT_NE(error->underlyingError(), nullptr);
}

}  // namespace
}  // namespace blediscovery_test
