// The turbo-mode feature: supported when advertised, sends the switch, hands on the error.

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Features/SmallFeatureTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVTurboModeEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraTurboMode.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using platform::Value;

namespace {

// Advertises the command over WiFi. Whether a sender can carry it is decided separately, by the
// set of identifiers given to WiredCamera.
constexpr std::string_view kAdvertised = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "commands": [{"key": "ZVCAMERA_TURBO_MODE_ENABLE", "network_types": ["WiFi"]}]
})";

TEST(ZVCameraTurboModeTest, SendsTheSwitchAndHandsOnTheError) {
  cameratest::WiredCamera wired(kAdvertised, {std::string(kZVCameraCommand_TurboModeEnable)});
  wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
  const auto turbo = wired.camera->featureByClass<ZVCameraTurboMode>();
  ASSERT_TRUE(turbo);
  smallfeaturetest::Outcome on;
  turbo->setEnable(true, on.completion());
  // A null completion must not keep the command from being sent: the list below expects this
  // second switch too.
  turbo->setEnable(false, nullptr);
  EXPECT_EQ(on.code, 0);
  std::vector<bool> sent;
  // The cast checks the type of what was sent, and the collected values check its content and
  // order: true first, then false.
  for (const auto& command : smallfeaturetest::sentCommands(wired)) {
    const auto enable = std::dynamic_pointer_cast<ZVTurboModeEnableCommand>(command);
    ASSERT_TRUE(enable);
    sent.push_back(enable->enable());
  }
  EXPECT_EQ(sent, (std::vector<bool>{true, false}));

  // The command is still advertised and routed here, so the refusal can come only from the power
  // state.
  wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(false)}}));
  smallfeaturetest::Outcome off;
  turbo->setEnable(true, off.completion());
  EXPECT_EQ(off.code, ZVSDKErrorCodeInvalidState) << "a camera that is off refuses";
}

TEST(ZVCameraTurboModeTest, UnsupportedWithoutTheAdvertisedCommandOrRoute) {
  // A route without the advertised command: the camera then offers no such feature at all, and the
  // lookup gives null.
  cameratest::WiredCamera plain(R"({"info": {"serial_number": "C3441324567890", "model_number": 12}})",
                                {std::string(kZVCameraCommand_TurboModeEnable)});
  EXPECT_FALSE(plain.camera->featureByClass<ZVCameraTurboMode>());

  // The reverse case, advertised but without a route. The camera has to be switched on first, or
  // the call would end with the invalid-state code of the test above instead of the unsupported
  // one.
  cameratest::WiredCamera unrouted(kAdvertised);
  unrouted.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
  const auto turbo = unrouted.camera->featureByClass<ZVCameraTurboMode>();
  ASSERT_TRUE(turbo) << "advertised is enough to be supported";
  smallfeaturetest::Outcome outcome;
  turbo->setEnable(true, outcome.completion());
  EXPECT_EQ(outcome.code, ZVSDKErrorCodeUnsupported);
}

}  // namespace
