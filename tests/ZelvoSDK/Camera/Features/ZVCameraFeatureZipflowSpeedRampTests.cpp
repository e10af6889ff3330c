// The Zipflow speed-ramp feature: the option check, the commands it sends, availability from the
// valid options and the gate, activity from the camera's report, and what the delegate hears.

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Features/SmallFeatureTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampActiveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampCommand.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureZipflowSpeedRamp.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using platform::Value;

namespace {

// The video group (its mode 4 is Zipflow) and the ramp setting (155) with the given options,
// beside another setting (142).
std::string description(std::string_view rampOptions) {
  // The ramp options are spliced in as raw JSON, so the argument must be an array; "[]" gives a
  // setting that exists but has nothing to choose. The sub-mode list has to contain 4, because the
  // tests put the camera into that mode.
  return R"({"info": {"serial_number": "C3441324567890", "model_number": 12},
    "commands": [{"key": "ZVCAMERA_ZIPFLOW_SPEED_RAMP_ACTIVE", "network_types": ["WiFi", "BLE"]},
                 {"key": "ZVCAMERA_ZIPFLOW_SPEED_RAMP", "network_types": ["WiFi", "BLE"]}],
    "modes": [{"value": 0, "display_name": "g", "path_segment": "video", "settings": [
      {"path_segment": "default_sub_mode", "options": [{"value": 0, "display_name": "m"},
        {"value": 1, "display_name": "m"}, {"value": 2, "display_name": "m"}, {"value": 3, "display_name": "m"},
        {"value": 4, "display_name": "m"}]},
      {"id": 155, "options": )" +
         std::string(rampOptions) + R"(}, {"id": 142, "options": [{"value": 0}, {"value": 1}]}]}]})";
}
const std::string kRamps = description(R"([{"value": 11}, {"value": 12}])");

// One word for each callback. The states are not written down here, so the tests ask the feature
// for them separately.
class Calls final : public ZVCameraFeatureZipflowSpeedRampDelegate, public smallfeaturetest::CallLog {
 public:
  void zipflowSpeedRampDidBecomeActive(ZVCameraFeatureZipflowSpeedRamp&) override { add("active"); }
  void zipflowSpeedRampDidBecomeInactive(ZVCameraFeatureZipflowSpeedRamp&) override { add("inactive"); }
  void zipflowSpeedRampDidBecomeAvailable(ZVCameraFeatureZipflowSpeedRamp&) override { add("available"); }
  void zipflowSpeedRampDidBecomeUnavailable(ZVCameraFeatureZipflowSpeedRamp&) override { add("unavailable"); }
};

struct Wired {
  // Leaves the camera in mode 4 of group 0 with recording not reported. A test that needs the gate
  // open has to report encoding as active itself.
  explicit Wired(const std::string& text)
      : wired(text, {std::string(kZVCameraCommand_ZipflowSpeedRampActive),
                     std::string(kZVCameraCommand_ZipflowSpeedRamp)}) {
    // In Zipflow, not yet recording.
    status({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)},
            {Value(kZVCameraStatus_AppModeGroup), Value(0)},
            {Value(kZVCameraStatus_AppMode), Value(4)}});
  }
  void status(std::initializer_list<platform::Dictionary::Entry> entries) {
    wired.camera->updateStatus(Value::dictionary(entries));
  }
  // Looked up when asked and not in the constructor, so a test can report more status before the
  // feature exists, and so that a first lookup can also check the starting state.
  std::shared_ptr<ZVCameraFeatureZipflowSpeedRamp> feature() {
    return wired.camera->featureByClass<ZVCameraFeatureZipflowSpeedRamp>();
  }
  // What was sent: "ramp <value>" or "active <0|1>".
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& command : smallfeaturetest::sentCommands(wired)) {
      if (const auto ramp = std::dynamic_pointer_cast<ZVZipflowSpeedRampCommand>(command)) {
        lines.push_back("ramp " + std::to_string(ramp->value()));
      } else if (const auto active = std::dynamic_pointer_cast<ZVZipflowSpeedRampActiveCommand>(command)) {
        lines.push_back(std::string("active ") + (active->active() ? "1" : "0"));
      } else {
        lines.emplace_back("?");
      }
    }
    return lines;
  }
  cameratest::WiredCamera wired;
};

TEST(ZVCameraFeatureZipflowSpeedRampTest, AValidOptionIsSentAndAnyOtherRefused) {
  Wired w(kRamps);
  // Recording opens the gate, so a refusal below can only come from the option check.
  w.status({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)}});
  const auto feature = w.feature();
  ASSERT_TRUE(feature);
  const auto ramp = feature->setting();
  ASSERT_TRUE(ramp);
  const auto other = w.wired.camera->settingForKey(kZVCameraSetting_SphericalLensMode);
  ASSERT_TRUE(other);

  smallfeaturetest::Outcome chosen;
  feature->setOption(ramp->optionWithValue(12), chosen.completion());
  EXPECT_EQ(chosen.code, 0);

  struct Case {
    const char* name;
    std::shared_ptr<ZVCameraSettingOption> option;
  };
  // The look-alike carries value 11 and the ramp setting's own key path, and is still refused: a
  // matching value is not enough, the option has to be one that the setting offers.
  const Case refused[] = {
      {"an option of another setting", other->optionWithValue(1)},
      {"a look-alike made outside the setting",
       ZVCameraSettingOption::cameraSettingOptionWithDisplayName("", 11, ramp->keyPath(), 11)},
      {"no option", nullptr},
  };
  for (const auto& c : refused) {
    // A fresh variable in each round, so an error left from the previous case cannot satisfy this
    // one. It is read right after the call, which therefore has to complete before it returns.
    platform::ErrorPtr error;
    feature->setOption(c.option, [&](platform::ErrorPtr e) { error = e; });
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidRequest) << c.name;
    EXPECT_EQ(zvtest::developerMessage(error), "Not a valid option") << c.name;
  }
  // Refused as well, with no completion to tell; it must neither crash nor send.
  feature->setOption(nullptr, nullptr);

  // Without a completion the command still goes out, as "active 1" in the list below shows.
  feature->activateWithCompletion(nullptr);
  smallfeaturetest::Outcome off;
  feature->deactivateWithCompletion(off.completion());
  EXPECT_EQ(off.code, 0);
  // The refused options left no line here, so the check comes before anything is sent.
  EXPECT_EQ(w.sent(), (std::vector<std::string>{"ramp 12", "active 1", "active 0"}));
}

TEST(ZVCameraFeatureZipflowSpeedRampTest, TheGatesRefusalsReachTheCompletion) {
  // The constructor's status is used as it is: the right mode, but no recording.
  Wired w(kRamps);
  const auto feature = w.feature();
  ASSERT_TRUE(feature);
  smallfeaturetest::Outcome outcome;
  feature->activateWithCompletion(outcome.completion());
  EXPECT_EQ(outcome.code, ZVSDKErrorCodeInvalidState) << "not recording";
  EXPECT_TRUE(w.sent().empty());
}

TEST(ZVCameraFeatureZipflowSpeedRampTest, RecordingMakesItAvailableAndEachActiveReportIsPassedOn) {
  Wired w(kRamps);
  const auto feature = w.feature();
  ASSERT_TRUE(feature);
  EXPECT_FALSE(feature->isAvailable()) << "the gate refuses while not recording";
  EXPECT_FALSE(feature->isActive());
  auto calls = std::make_shared<Calls>();
  feature->setDelegate(calls);

  // The gate opens while the active key is still unreported, so availability is the one thing that
  // changes.
  w.status({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"available"});
  EXPECT_TRUE(feature->isAvailable());

  w.status({{Value(kZVCameraStatus_SystemZipflowSpeedRampActive), Value(true)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"active"});
  EXPECT_TRUE(feature->isActive());
  // The same value again, reported with the key among the changed ones.
  const Value changed(Value::Array{Value(kZVCameraStatus_SystemZipflowSpeedRampActive)});
  const platform::Notification again{std::string(kZVCameraStatusChangedNotification), w.wired.camera,
                                     Value::dictionary({{Value(kZVKeyValueChangeNewKey), changed}})};
  feature->cameraStatusChanged(again);
  EXPECT_EQ(calls->take(), std::vector<std::string>{"active"}) << "reported again without a change";

  // The camera's active key is still true here. Losing availability gives "unavailable" alone,
  // with no "inactive" line, yet the feature reads as inactive from now on because availability is
  // part of that answer.
  w.status({{Value(kZVCameraStatus_SystemEncodingActive), Value(false)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"unavailable"});
  EXPECT_FALSE(feature->isAvailable());
  EXPECT_FALSE(feature->isActiveWithCamera(w.wired.camera)) << "never active while unavailable";
}

TEST(ZVCameraFeatureZipflowSpeedRampTest, NoValidOptionMeansNeitherAvailableNorActive) {
  Wired w(description("[]"));
  // Both keys are reported before the lookup, so recording and activity are in the feature's
  // favour from the start and the empty option list alone decides. The feature is still supported,
  // it just cannot be available.
  w.status({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)},
            {Value(kZVCameraStatus_SystemZipflowSpeedRampActive), Value(true)}});
  const auto feature = w.feature();
  ASSERT_TRUE(feature);
  EXPECT_FALSE(feature->isAvailable());
  EXPECT_FALSE(feature->isActive()) << "whatever the active key says";
}

TEST(ZVCameraFeatureZipflowSpeedRampTest, UnsupportedWithoutTheAdvertisedSwitch) {
  // The senders would accept the switch, but the description advertises no command. Support needs
  // the camera's own word as well as a sender.
  cameratest::WiredCamera wired(R"({"info": {"serial_number": "C3441324567890", "model_number": 12}})",
                                {std::string(kZVCameraCommand_ZipflowSpeedRampActive)});
  EXPECT_FALSE(wired.camera->featureByClass<ZVCameraFeatureZipflowSpeedRamp>());
}

}  // namespace
