// The lens-control feature: the lens and lens mode read from the camera's settings, the option
// each set sends, the error when the setting offers no such option, and the delegate's reports.

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Features/SmallFeatureTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLensControl.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using platform::Value;

namespace {

// Lens mode (142) and lens (143), each with the given option values.
std::string description(std::string_view modeOptions, std::string_view lensOptions) {
  // The option lists are spliced in as raw JSON text, so each argument must itself be a JSON array
  // such as [{"value": 0}]. The raw string is cut in three places to let them in; the closing
  // brackets at the end belong to the last setting, the settings list, the mode and the whole
  // document, so a new setting has to go in before them.
  return R"({"info": {"serial_number": "C3441324567890", "model_number": 12},
    "commands": [{"key": "ZVCAMERA_CHANGE_SETTING", "network_types": ["WiFi", "BLE"]}],
    "modes": [{"value": 3, "display_name": "g", "path_segment": "setup", "settings": [
      {"path_segment": "default_sub_mode", "options": [{"value": 0, "display_name": "m"}]},
      {"id": 142, "options": )" +
         std::string(modeOptions) + R"(}, {"id": 143, "options": )" + std::string(lensOptions) + "}]}]}";
}
const std::string kBoth = description(R"([{"value": 0}, {"value": 1}])", R"([{"value": 0}, {"value": 1}])");

// Turns delegate calls into text lines in the shared call log. The number in a line is read back
// from the feature inside the callback, so a line such as "mode -1" also checks that the feature
// already holds the new value when it reports the change.
class Calls final : public ZVCameraFeatureLensControlDelegate, public smallfeaturetest::CallLog {
 public:
  void cameraLensDidChange(ZVCameraFeatureLensControl& f) override { add("lens " + std::to_string(f.lens())); }
  void cameraLensModeDidChange(ZVCameraFeatureLensControl& f) override {
    add("mode " + std::to_string(f.lensMode()));
  }
};

struct Wired {
  // Builds the camera with the change-setting command accepted by its senders, reports it powered
  // on, and only then looks the feature up. The lookup gives null when the camera does not support
  // the feature, which is why tests check it before use. The feature member is declared after the
  // camera, so it is destroyed first.
  explicit Wired(const std::string& text) : wired(text, {std::string(kZVCameraCommand_ChangeSetting)}) {
    wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
    feature = wired.camera->featureByClass<ZVCameraFeatureLensControl>();
  }
  void settings(std::initializer_list<platform::Dictionary::Entry> entries) {
    wired.camera->updateSettings(Value::dictionary(entries));
  }
  // The setting and value of every setting command sent.
  std::vector<std::string> sent() const {
    // Each line reads "setting=value", for example "143=1". A command of another type becomes "?"
    // instead of being skipped, so an unexpected command makes the comparison fail rather than
    // pass unnoticed.
    std::vector<std::string> lines;
    for (const auto& command : smallfeaturetest::sentCommands(wired)) {
      const auto setting = std::dynamic_pointer_cast<ZVSettingCommand>(command);
      lines.push_back(setting ? setting->settingIdentifier() + "=" + std::to_string(setting->optionValue()) : "?");
    }
    return lines;
  }
  cameratest::WiredCamera wired;
  std::shared_ptr<ZVCameraFeatureLensControl> feature;
};

TEST(ZVCameraFeatureLensControlTest, SetsSendTheOptionOfTheWantedKey) {
  Wired w(kBoth);
  ASSERT_TRUE(w.feature);
  EXPECT_TRUE(w.feature->isLensControlAvailable());
  struct Case {
    bool lens;
    int64_t argument;
    const char* expected;
  };
  // Zero picks option 0 and any other number in the table picks option 1: 7 and -1 both give
  // "143=1", and lens mode 2 gives "142=1". The argument is treated as a choice between two
  // options and not passed on as the option value.
  const Case cases[] = {{true, 0, "143=0"}, {true, 1, "143=1"}, {true, 7, "143=1"}, {true, -1, "143=1"},
                        {false, 0, "142=0"}, {false, 1, "142=1"}, {false, 2, "142=1"}};
  std::vector<std::string> expected;
  // The same camera serves the whole table, so its sent commands pile up in call order. The
  // expected lines are collected in that order too, and one comparison after the loop finds a
  // missing, extra or swapped command.
  for (const auto& c : cases) {
    smallfeaturetest::Outcome outcome;
    if (c.lens) {
      w.feature->setLens(c.argument, outcome.completion());
    } else {
      w.feature->setLensMode(c.argument, outcome.completion());
    }
    EXPECT_EQ(outcome.code, 0) << c.expected;
    expected.emplace_back(c.expected);
  }
  EXPECT_EQ(w.sent(), expected);
}

TEST(ZVCameraFeatureLensControlTest, NoValidOptionFailsWithoutSending) {
  // Both settings offer value 0 alone, so a request for 1 has no option to match while the feature
  // itself is still supported.
  Wired w(description(R"([{"value": 0}])", R"([{"value": 0}])"));
  ASSERT_TRUE(w.feature);
  smallfeaturetest::Outcome rear;
  w.feature->setLens(1, rear.completion());
  smallfeaturetest::Outcome dual;
  w.feature->setLensMode(1, dual.completion());
  EXPECT_EQ(rear.code, ZVSDKErrorCodeInvalidParameter);
  EXPECT_EQ(dual.code, ZVSDKErrorCodeInvalidParameter);
  // With no completion there is nobody to receive the error; the failing path has to cope with
  // that and still send nothing.
  w.feature->setLens(1, nullptr);
  EXPECT_TRUE(w.sent().empty()) << "value 0 would pick the other lens";
}

TEST(ZVCameraFeatureLensControlTest, ErrorsOfTheCameraReachTheCompletion) {
  Wired w(kBoth);
  // Busy is reported after the feature was looked up, so the refusal comes from sending the
  // command and not from a missing feature. Option 0 exists here, which rules out the
  // invalid-parameter error.
  w.wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_SystemBusy), Value(true)}}));
  smallfeaturetest::Outcome outcome;
  w.feature->setLens(0, outcome.completion());
  EXPECT_EQ(outcome.code, ZVSDKErrorCodeInvalidState);
}

TEST(ZVCameraFeatureLensControlTest, ValuesFollowTheSettingsAndEveryChangeIsReported) {
  Wired w(kBoth);
  ASSERT_TRUE(w.feature);
  EXPECT_EQ(w.feature->lensMode(), 0) << "never reported reads as value 0";
  EXPECT_EQ(w.feature->lens(), 0);
  auto calls = std::make_shared<Calls>();
  w.feature->setDelegate(calls);

  // The value 7 matches neither option of either setting. The lens then reads as 1, a change from
  // the 0 it had before any report, and the mode reads as -1. The lens line comes first although
  // setting 142 is listed first in the update.
  w.settings({{Value("142"), Value(7)}, {Value("143"), Value(7)}});
  EXPECT_EQ(calls->take(), (std::vector<std::string>{"lens 1", "mode -1"}))
      << "no current option: rear lens, unknown mode";

  // One update that changes both settings gives one line for each, again with the lens ahead of
  // the mode.
  w.settings({{Value("142"), Value(1)}, {Value("143"), Value(0)}});
  EXPECT_EQ(calls->take(), (std::vector<std::string>{"lens 0", "mode 1"}));
  // An update that names one setting leaves the other as it was: the lens keeps its 0 and is not
  // reported.
  w.settings({{Value("142"), Value(0)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"mode 0"});
  EXPECT_EQ(w.feature->lensMode(), 0);
  w.settings({{Value("143"), Value(1)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"lens 1"});
  // This goes through the camera's status and not its settings.
  w.wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_SystemBusy), Value(true)}}));
  EXPECT_TRUE(calls->take().empty()) << "other keys report nothing";
}

TEST(ZVCameraFeatureLensControlTest, NeedsBothSettings) {
  // Setting 142 is described but 143 is not, so the lens has nothing to read from and the lookup
  // gives null.
  cameratest::WiredCamera wired(R"({"info": {"serial_number": "C3441324567890", "model_number": 12},
    "modes": [{"value": 3, "display_name": "g", "path_segment": "setup", "settings": [
      {"path_segment": "default_sub_mode", "options": [{"value": 0, "display_name": "m"}]},
      {"id": 142, "options": [{"value": 0}]}]}]})");
  EXPECT_FALSE(wired.camera->featureByClass<ZVCameraFeatureLensControl>());
}

}  // namespace
