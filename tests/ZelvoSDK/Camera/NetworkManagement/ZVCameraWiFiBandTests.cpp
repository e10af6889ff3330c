/*
 * Checks how the Wi-Fi band feature of a camera follows the reported status and how it asks for
 * another band. Each test builds a scripted camera, feeds it a status and fetches the feature from
 * the camera by class. The band moves with later status reports, while the supported bands are
 * fixed when the feature is made, so the status has to be reported before the feature is fetched.
 * Setting a band only sends a command; the feature's own value waits for the camera to report it.
 */
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVCameraWiFiBand.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/ScriptedCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVSelectWiFiBandCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

using cameratest::ScriptedCamera;
using platform::Value;

constexpr std::string_view kWithBandSelect = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 21},
  "commands": [{"key": "ZVCAMERA_WIRELESS_SELECT_BAND", "network_types": ["WiFi", "BLE"]}]
})";

// A nullopt leaves its key out of the status altogether, so a test can tell a flag that was not
// reported from one reported as false.
Value bandStatus(std::optional<bool> fiveGHz, std::optional<int64_t> band) {
  platform::Dictionary status;
  if (fiveGHz) status.set(Value(kZVCameraStatus_WirelessBand5ghzAvail), Value(*fiveGHz));
  if (band) status.set(Value(kZVCameraStatus_WirelessBand), Value(*band));
  return Value(std::move(status));
}

// Reads the band inside the callback, so seen shows what the feature already held when it told its
// delegate.
class Changes : public ZVCameraWiFiBandDelegate {
 public:
  void cameraWiFiBandDidChange(const std::shared_ptr<ZVCameraWiFiBand>& band) override {
    onMain = platform::DispatchQueue::isMainThread();
    seen.push_back(band->band());
  }
  std::vector<int64_t> seen;
  bool onMain = false;
};

TEST(ZVCameraWiFiBandTest, BandAndSupportedBandsFollowTheFiveGigahertzFlag) {
  struct Case {
    std::optional<bool> fiveGHz;
    std::optional<int64_t> band;
    int64_t expectedBand;
    std::vector<int64_t> expectedSupported;
  };
  const Case cases[] = {
      {std::nullopt, 1, 0, {0}},  // no 5 GHz: band 0 whatever the status says
      {false, 1, 0, {0}},
      {true, 1, 1, {0, 1}},
      {true, std::nullopt, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    ScriptedCamera wired(ZVNetworkTypeWiFi, kWithBandSelect);
    wired.camera->updateStatus(bandStatus(c.fiveGHz, c.band));
    const auto feature = wired.camera->featureByClass<ZVCameraWiFiBand>();
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->band(), c.expectedBand);
    EXPECT_EQ(feature->supportedWiFiBands(), c.expectedSupported);
  }
}

TEST(ZVCameraWiFiBandTest, ACameraWithoutTheBandCommandHasNoFeature) {
  ScriptedCamera wired;
  EXPECT_FALSE(wired.camera->featureByClass<ZVCameraWiFiBand>());
}

TEST(ZVCameraWiFiBandTest, AReportedBandChangeMovesTheBandAndTellsTheDelegateOnMain) {
  ScriptedCamera wired(ZVNetworkTypeWiFi, kWithBandSelect);
  wired.camera->updateStatus(bandStatus(true, 0));
  // Delivers what the first status queued before the delegate is set, so only the change from 0 to
  // 1 can be recorded.
  platform::DispatchQueue::drainMain();
  const auto feature = wired.camera->featureByClass<ZVCameraWiFiBand>();
  ASSERT_TRUE(feature);
  auto changes = std::make_shared<Changes>();
  feature->setDelegate(changes);
  wired.camera->updateStatus(bandStatus(true, 1));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(feature->band(), 1);
  EXPECT_EQ(changes->seen, (std::vector<int64_t>{1}));
  EXPECT_TRUE(changes->onMain);
  EXPECT_EQ(feature->supportedWiFiBands(), (std::vector<int64_t>{0, 1})) << "read once, at creation";
}

TEST(ZVCameraWiFiBandTest, SetBandSendsTheSelectCommandAndLeavesTheBandToTheStatus) {
  ScriptedCamera wired(ZVNetworkTypeWiFi, kWithBandSelect);
  wired.camera->updateStatus(bandStatus(true, 0));
  const auto feature = wired.camera->featureByClass<ZVCameraWiFiBand>();
  ASSERT_TRUE(feature);
  bool done = false;
  feature->setBand(1, [&](platform::ErrorPtr error) {
    EXPECT_FALSE(error);
    done = true;
  });
  // No wait is needed: with no script set, the sender answers inside processCommand, so the
  // completion has run before setBand returns.
  EXPECT_TRUE(done);
  const auto select = std::dynamic_pointer_cast<ZVSelectWiFiBandCommand>(wired.sender->commands().back());
  ASSERT_TRUE(select);
  EXPECT_EQ(select->band(), 1);
  // The command succeeded, but no status with band 1 was reported, so the feature still gives 0.
  EXPECT_EQ(feature->band(), 0);
}

}  // namespace
