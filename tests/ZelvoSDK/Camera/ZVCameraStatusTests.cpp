// Status and settings intake: what lands in the store and what is reported, in which order.

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

using cameratest::WiredCamera;
using platform::Value;
using Lines = std::vector<std::string>;

// Grouped numbering: video (group 0) with modes 0 and 1, photo (group 1) with mode 0. Resolution
// (2) has options 1 and 4; fps (3) has 5 and 8, and fps 8 takes every resolution away.
constexpr std::string_view kDescription = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "modes": [
    {"value": 0, "display_name": "Video", "path_segment": "video", "settings": [{"path_segment": "default_sub_mode",
      "options": [{"value": 0, "display_name": "Video"}, {"value": 1, "display_name": "Looping"}]},
      {"id": 2, "options": [{"value": 1}, {"value": 4}]},
      {"id": 3, "options": [{"value": 5}, {"value": 8}]},
      {"id": 127, "options": [{"value": 0}]}]},
    {"value": 1, "display_name": "Photo", "path_segment": "photo", "settings": [{"path_segment": "default_sub_mode",
      "options": [{"value": 0, "display_name": "Single"}]}]}],
  "filters": [{"blacklist": {"setting_id": 2, "values": [1, 4]}, "activated_by": [{"setting_id": 3, "values": [8]}]}]
})";

Value status(std::initializer_list<platform::Dictionary::Entry> entries) { return Value::dictionary(entries); }

class ZVCameraStatusTest : public testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so the camera set up here is never shared.
  // Raw ids and named keys may be mixed in one message.
  void SetUp() override {
    // Powered on, in video mode 0, with its clock set: the baseline every test changes.
    wired.camera->updateStatus(status({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)},
                                       {Value("43"), Value(0)},
                                       {Value("44"), Value(0)},
                                       {Value(kZVCameraStatus_SetupDateTime), Value("%14%0b%1c%0f%22%05")}}));
    // fps 5 leaves the filter idle, so both resolutions are open at the start.
    wired.camera->updateSettings(status({{Value("2"), Value(1)}, {Value("3"), Value(5)}}));
    // Must come last: it discards the baseline's own reports, and most tests compare the whole
    // record.
    wired.calls();
  }

  WiredCamera wired{kDescription};
};

// Values sent under raw ids are read back under named keys: "43" as the mode group, "2" as the
// resolution. Group 0 with mode 0 then resolves to the mode displayed as Video.
TEST_F(ZVCameraStatusTest, TheBaselineIsStoredUnderKeys) {
  const auto& camera = wired.camera;
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraStatus_AppModeGroup), Value(0));
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraSetting_VideoResolution), Value(1));
  ASSERT_TRUE(camera->mode());
  EXPECT_EQ(camera->mode()->displayName(), "Video");
  EXPECT_EQ(camera->modeGroup()->type(), ZVCameraModeGroupType_Video);
}

TEST_F(ZVCameraStatusTest, UnchangedValuesReportNothing) {
  wired.camera->updateStatus(status({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}, {Value("43"), Value(0)}}));
  wired.camera->updateSettings(status({{Value("2"), Value(1)}}));
  EXPECT_TRUE(wired.calls().empty());
}

// The text differs from the baseline only in its last two digits, 06 for 05. The date gets a line
// of its own, and neither a status line nor ZVCameraStatusChangedNotification appears for it.
TEST_F(ZVCameraStatusTest, ADateOnlyChangeReportsTheDateAndTheStateSet) {
  wired.camera->updateStatus(status({{Value(kZVCameraStatus_SetupDateTime), Value("%14%0b%1c%0f%22%06")}}));
  EXPECT_EQ(wired.calls(), (Lines{"date", "ZVCameraStateChangedNotification {status/setup/date_time}"}));
}

TEST_F(ZVCameraStatusTest, AModeChangeWithinTheGroupReportsTheModeOnly) {
  // The raw group key changes too (text instead of a number), yet names the same group.
  wired.camera->updateStatus(status({{Value("43"), Value("0")}, {Value("44"), Value(1)}}));
  // The status line and its notification list raw changes, so the text "0" replacing the number 0
  // counts there. The state set leaves status/app/mode out, and there is no group line, because
  // both values name group 0.
  EXPECT_EQ(wired.calls(), (Lines{"mode 1", "group+mode", "status status/app/mode,status/app/sub_mode",
                                  "ZVCameraStatusChangedNotification [status/app/mode,status/app/sub_mode]",
                                  "ZVCameraStateChangedNotification {status/app/sub_mode}"}));
}

// Only "43" is sent and "44" stays 0, yet mode 0 is reported and the state set holds the sub mode:
// the same number now names photo's mode, not video's. The status lines keep to the one raw key
// that changed.
TEST_F(ZVCameraStatusTest, AGroupChangeReportsGroupModeAndBothStateKeys) {
  wired.camera->updateStatus(status({{Value("43"), Value(1)}}));
  EXPECT_EQ(wired.calls(),
            (Lines{"group 1", "mode 0", "group+mode", "status status/app/mode",
                   "ZVCameraStatusChangedNotification [status/app/mode]",
                   "ZVCameraStateChangedNotification {status/app/mode,status/app/sub_mode}"}));
}

// The message says streaming is supported and the camera is off; the stored value ends up false.
// The baseline sent no stream value, so going from none to false is reported as a change as well.
TEST_F(ZVCameraStatusTest, PoweredOffForcesStreamingOffAndReportsPower) {
  wired.camera->updateStatus(status({{Value(kZVCameraCustomStatus_PoweredOn), Value(false)},
                                     {Value(kZVCameraStatus_StreamSupported), Value(true)}}));
  EXPECT_FALSE(wired.camera->isStreamingSupported());
  EXPECT_EQ(wired.camera->valueForSettingsKey(kZVCameraStatus_StreamSupported), Value(false));
  EXPECT_EQ(wired.calls(), (Lines{"power off", "status status/custom/powered_on,status/stream/supported",
                                  "ZVCameraStatusChangedNotification [status/custom/powered_on,status/stream/supported]",
                                  "ZVCameraStateChangedNotification {status/custom/powered_on,status/stream/supported}"}));
}

// fps 8 activates the filter that blacklists resolutions 1 and 4, the only ones there are, so the
// whole setting is disabled. The "current" line names both settings, while the state set names
// only video/fps, whose stored value changed.
TEST_F(ZVCameraStatusTest, ASettingsChangeReportsItsSettingAndTheOnesItsFiltersTouch) {
  wired.camera->updateSettings(status({{Value("3"), Value(8)}}));
  const auto calls = wired.calls();
  // Resolution loses every option; fps itself keeps both.
  EXPECT_EQ(calls, (Lines{"status video/fps", "ZVCameraStatusChangedNotification [video/fps]", "disable video/resolution",
                          "valid video/resolution", "current video/resolution,video/fps",
                          "ZVCameraStateChangedNotification {video/fps}"}));
  wired.camera->updateSettings(status({{Value("3"), Value(5)}}));
  const auto back = wired.calls();
  EXPECT_NE(std::find(back.begin(), back.end(), "enable video/resolution"), back.end());
  EXPECT_NE(std::find(back.begin(), back.end(), "valid video/resolution"), back.end()) << "enabled and changed";
}

// The message holds no setting at all; preset data in the status is enough to have
// setup/default_preset reported.
TEST_F(ZVCameraStatusTest, PresetDataReportsTheDefaultPresetSetting) {
  wired.camera->updateStatus(status({{Value(kZVCameraCustomStatus_PresetData), Value::array({Value(1)})}}));
  const auto calls = wired.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "current setup/default_preset"), calls.end());
}

// No key is known for 9999, so the status value is kept under the id itself. Messages that are not
// dictionaries are ignored and report nothing.
TEST_F(ZVCameraStatusTest, UnknownIdsAreKeptAndUnknownSettingsDropped) {
  wired.camera->updateStatus(status({{Value("9999"), Value(1)}}));
  wired.camera->updateSettings(status({{Value("9999"), Value(1)}}));
  EXPECT_EQ(wired.camera->valueForSettingsKey("9999"), Value(1));
  // One such status change gives three lines: the status line and the two notifications.
  EXPECT_EQ(wired.calls().size(), 3u) << "the status change only";
  wired.camera->updateStatus(Value("not a dictionary"));
  wired.camera->updateSettings(Value(7));
  EXPECT_TRUE(wired.calls().empty());
}

// c has no old value and gets -1, b is equal in both and skipped, a goes from 1 to 5. The order c,
// a follows the second dictionary, not the first. "untouched" is gone afterwards, so the lists are
// replaced, not appended to.
TEST(ZVCameraCompareStateTest, ChangedKeysInNewStateOrderWithMinusOneForNone) {
  platform::Dictionary before{{Value("a"), Value(1)}, {Value("b"), Value(2)}};
  platform::Dictionary after{{Value("c"), Value(3)}, {Value("b"), Value(2)}, {Value("a"), Value(5)}};
  ZVCamera::Keys keys{"untouched"};
  ZVCamera::Values olds;
  ZVCamera::Values news;
  ASSERT_TRUE(ZVCamera::compareState(before, after, &keys, &olds, &news));
  EXPECT_EQ(keys, (ZVCamera::Keys{"c", "a"}));
  EXPECT_EQ(olds, (ZVCamera::Values{Value(-1), Value(1)}));
  EXPECT_EQ(news, (ZVCamera::Values{Value(3), Value(5)}));

  ZVCamera::Keys unchanged{"untouched"};
  EXPECT_FALSE(ZVCamera::compareState(after, after, &unchanged, nullptr, nullptr));
  EXPECT_EQ(unchanged, ZVCamera::Keys{"untouched"}) << "lists are written only on a change";
}

}  // namespace

namespace {

// Counts requests and failures only. Received data is accepted but not counted, so a success would
// show as asked going up with failed unchanged.
class AnalyticsRecorder : public ZVAnalyticsFetcherDelegate {
 public:
  void fetcherWillRequestAnalytics() override { ++asked; }
  bool fetcherDidReceiveAnalytics(const platform::Bytes&) override { return true; }
  void fetcherDidFailToGetAnalytics(const platform::ErrorPtr&) override { ++failed; }
  int asked = 0;
  int failed = 0;
};

TEST(ZVCameraAnalyticsTest, StatusChangesFetchAnalyticsAndSettingsChangesNever) {
  const std::string get(kZVCameraCommand_AnalyticsFileGet);
  // The raw string is closed and reopened around get to put the identifier into the JSON; the set
  // {get} lets the sender take the same command.
  WiredCamera wired(R"({"info": {"model_number": 12}, "modes": [{"value": 0, "path_segment": "video",
      "settings": [{"id": 2, "options": [{"value": 1}]}]}],
      "commands": [{"key": ")" + get + R"(", "network_types": ["BLE"]}]})",
                    {get});
  const auto analytics = std::make_shared<AnalyticsRecorder>();
  wired.camera->setAnalyticsDelegate(analytics);
  // A status change alone is not enough: until the camera reports analytics as ready, no request
  // is made.
  wired.camera->updateStatus(status({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
  wired.calls();
  EXPECT_EQ(analytics->asked, 0) << "analytics not ready";

  wired.camera->updateSettings(status({{Value("2"), Value(1)}}));
  wired.calls();
  EXPECT_EQ(analytics->asked, 0);

  // Readiness sets off exactly one fetch, which runs to its end within this step: one get over
  // BLE, then the failure.
  wired.camera->updateStatus(status({{Value(kZVCameraStatus_SystemAnalyticsReady), Value(1)}}));
  wired.calls();
  EXPECT_EQ(analytics->asked, 1);
  EXPECT_EQ(wired.bleSender->identifiers(), std::vector<std::string>{get});
  EXPECT_EQ(analytics->failed, 1) << "the fake sender's reply holds no file";
}

}  // namespace
