// The digital zoom feature: its level and whether zooming is possible follow the camera; the
// delegate hears a level change unless the level stayed numerically the same, and a change of
// zoomability once per change.

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Features/SmallFeatureTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVDigitalZoomCommand.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraDigitalZoom.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using platform::Value;

namespace {

// Offers the zoom command over both networks. Whether the feature exists also depends on what the
// senders route.
constexpr std::string_view kDescription = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "commands": [{"key": "ZVCAMERA_DIGITAL_ZOOM_SET", "network_types": ["WiFi", "BLE"]}]
})";

class Calls final : public ZVCameraDigitalZoomDelegate, public smallfeaturetest::CallLog {
 public:
  void digitalZoomDidBecomeEnabled(ZVCameraDigitalZoom&) override { add("enabled"); }
  void digitalZoomDidBecomeDisabled(ZVCameraDigitalZoom&) override { add("disabled"); }
  void digitalZoomLevelDidChange(ZVCameraDigitalZoom&) override { add("level"); }
};

class ZVCameraDigitalZoomTest : public ::testing::Test {
 protected:
  // The status is reported before the feature is fetched, so zooming is possible from the start.
  // The final `take` throws away the calls this caused, and each test begins with an empty log.
  void SetUp() override {
    status({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}, {Value(kZVCameraStatus_SystemDigitalZoomActive), Value(true)}});
    feature = wired.camera->featureByClass<ZVCameraDigitalZoom>();
    ASSERT_TRUE(feature);
    feature->setDelegate(calls);
    calls->take();
  }
  // Only the keys given change. Earlier ones keep their values, so the tests build their state up
  // step by step.
  void status(std::initializer_list<platform::Dictionary::Entry> entries) {
    wired.camera->updateStatus(Value::dictionary(entries));
  }

  // The second argument names the commands the senders route; without it the camera has no zoom
  // feature, as the last test shows.
  cameratest::WiredCamera wired{kDescription, {std::string(kZVCameraCommand_DigitalZoomSet)}};
  std::shared_ptr<ZVCameraDigitalZoom> feature;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(ZVCameraDigitalZoomTest, SendsTheLevelAndHandsOnTheError) {
  EXPECT_TRUE(feature->isSupported());
  EXPECT_TRUE(feature->canZoom());
  smallfeaturetest::Outcome sent;
  feature->setZoomLevel(Value(50), sent.completion());
  // `Outcome` starts at -1, so 0 also shows that the completion has already run by the time the
  // call returns.
  EXPECT_EQ(sent.code, 0);
  const auto commands = smallfeaturetest::sentCommands(wired);
  ASSERT_EQ(commands.size(), 1u);
  const auto zoom = std::dynamic_pointer_cast<ZVDigitalZoomCommand>(commands[0]);
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->level(), Value(50));

  // Recording closes the gate: the error reaches the completion and the number of sent commands
  // stays at 1.
  status({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)}});
  smallfeaturetest::Outcome refused;
  feature->setZoomLevel(Value(10), refused.completion());
  EXPECT_EQ(refused.code, ZVSDKErrorCodeInvalidState) << "the gate refuses while recording";
  EXPECT_EQ(smallfeaturetest::sentCommands(wired).size(), 1u);
  // A refusal without a completion must be harmless too.
  feature->setZoomLevel(Value(10), nullptr);
}

TEST_F(ZVCameraDigitalZoomTest, ZoomabilityIsReportedOncePerChangeWhateverKeysChanged) {
  // Gives the level a known value first. While it is unknown each status update logs "level",
  // which would mix with the lines checked here.
  status({{Value(kZVCameraStatus_AppDigitalZoom), Value(20)}});
  calls->take();
  status({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"disabled"}) << "no zoom key changed, yet it is re-evaluated";
  EXPECT_FALSE(feature->canZoom());
  status({{Value(kZVCameraStatus_SystemBusy), Value(true)}});
  EXPECT_TRUE(calls->take().empty()) << "still disabled: not reported again";
  // The busy status is still true here, so the end of recording alone makes zooming possible
  // again.
  status({{Value(kZVCameraStatus_SystemEncodingActive), Value(false)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"enabled"});
}

TEST_F(ZVCameraDigitalZoomTest, LevelChangesAreThoseOfTheNumber) {
  // No status has carried a level yet. Two unknown levels don't count as equal, so the two updates
  // below log two changes.
  EXPECT_FALSE(feature->level().has_value());
  status({{Value(kZVCameraStatus_SystemBusy), Value(true)}});
  status({{Value(kZVCameraStatus_SystemBusy), Value(false)}});
  EXPECT_EQ(calls->take(), (std::vector<std::string>{"level", "level"})) << "an unknown level changes every time";

  status({{Value(kZVCameraStatus_AppDigitalZoom), Value(30)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"level"});
  EXPECT_EQ(feature->level(), Value(30));
  status({{Value(kZVCameraStatus_SystemBusy), Value(true)}});
  EXPECT_TRUE(calls->take().empty()) << "a known level that stayed";
  // The integer 30 and the floating-point 30.0 are compared as numbers, so a change of type alone
  // is not reported. The step to 31 is.
  status({{Value(kZVCameraStatus_AppDigitalZoom), Value(30.0)}});
  EXPECT_TRUE(calls->take().empty()) << "the same number";
  status({{Value(kZVCameraStatus_AppDigitalZoom), Value(31)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"level"});
}

// The description still lists the command, but no routed commands are passed, and that alone
// removes the feature.
TEST(ZVCameraDigitalZoomSupportTest, NeedsASenderThatRoutesTheCommand) {
  cameratest::WiredCamera wired(kDescription);
  EXPECT_FALSE(wired.camera->featureByClass<ZVCameraDigitalZoom>());
}

}  // namespace
