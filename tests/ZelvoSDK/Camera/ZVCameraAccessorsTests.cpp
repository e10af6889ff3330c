// The camera's accessors with their defaults, its identifier and clock, its flags and the
// operations that choose their command.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using cameratest::WiredCamera;
using platform::Value;

// Video (group 0: video, time lapse, plus photo, looping, Zipflow), photo (group 1: single,
// continuous, night, self-timer), multi-shot (group 2: burst, time lapse, night lapse), setup
// (group 3). Lens settings, Cadrix per mode, the combined photo output and RAW settings.
std::string description(std::string_view info, std::string_view commands = "[]") {
  // Builds one mode group whose default_sub_mode setting offers the values 0 to modes - 1, so
  // group(1, "photo", 4) offers 0, 1, 2 and 3. The settings text is pasted in right after that
  // first setting, inside the same array, so it must begin with a comma when it isn't empty.
  auto group = [](int value, std::string_view segment, int modes, std::string_view settings = "") {
    std::string options;
    for (int i = 0; i < modes; ++i) {
      options += (i ? ", " : "") + std::string(R"({"value": )") + std::to_string(i) + R"(, "display_name": "m"})";
    }
    return R"({"value": )" + std::to_string(value) + R"(, "display_name": "g", "path_segment": ")" +
           std::string(segment) + R"(", "settings": [{"path_segment": "default_sub_mode", "options": [)" + options +
           "]}" + std::string(settings) + "]}";
  };
  // Joins info, commands and the four groups into one JSON text. Both arguments go in unquoted, so
  // each must already be valid JSON. The numbered settings sit in the setup group, and each offers
  // only 0 and 1; a test that reports another value relies on there being no option for it.
  return R"({"info": )" + std::string(info) + R"(, "commands": )" + std::string(commands) + R"(, "modes": [)" +
         group(0, "video", 5) + ", " + group(1, "photo", 4) + ", " + group(2, "multi_shot", 3) + ", " +
         group(3, "setup", 1, R"(,
      {"id": 142, "options": [{"value": 0}, {"value": 1}]},
      {"id": 143, "options": [{"value": 0}, {"value": 1}]},
      {"id": 10, "options": [{"value": 0}, {"value": 1}]},
      {"id": 125, "options": [{"value": 0}, {"value": 1}]},
      {"id": 82, "options": [{"value": 0}, {"value": 1}]})") + "]}";
}

// Offers no commands at all, which the lens calibration test relies on to have nothing to choose
// from.
const std::string kPlain = description(R"({"serial_number": "C3441324567890", "model_number": 12})");

// Wraps key and value pairs in the dictionary Value that updateStatus and updateSettings take.
Value entries(std::initializer_list<platform::Dictionary::Entry> list) { return Value::dictionary(list); }

// ---- Defaults -----------------------------------------------------------------------------

struct DefaultCase {
  const char* name;
  // Reads everything as int64_t so that booleans, enums, levels and counts fit one table: false
  // becomes 0 and true becomes 1.
  std::function<int64_t(const ZVCamera&)> read;
  int64_t expected;
};

TEST(ZVCameraAccessorsTest, WhatWasNeverReportedReadsAsItsDefault) {
  WiredCamera wired(kPlain);
  const auto& camera = *wired.camera;
  // No status or setting is reported before these reads. For the optional readings the table holds
  // has_value(), so a 0 there means that no value exists, not that the value is zero. A level of
  // -1 stands beside isBatteryLow and isWiFiSignalLow reading 1, so an unknown level counts as
  // low.
  const DefaultCase cases[] = {
      {"isOn", [](const ZVCamera& c) { return c.isOn(); }, 0},
      {"isStreamingSupported", [](const ZVCamera& c) { return c.isStreamingSupported(); }, 0},
      {"isRecording", [](const ZVCamera& c) { return c.isRecording(); }, 0},
      {"isBusy", [](const ZVCamera& c) { return c.isBusy(); }, 0},
      {"isCameraHot", [](const ZVCamera& c) { return c.isCameraHot(); }, 0},
      {"batteryLevel", [](const ZVCamera& c) { return c.batteryLevel(); }, -1},
      {"wifiSignalStrength", [](const ZVCamera& c) { return c.wifiSignalStrength(); }, -1},
      {"orientation", [](const ZVCamera& c) { return c.orientation(); }, -1},
      {"storageCardStatus", [](const ZVCamera& c) { return c.storageCardStatus(); }, -1},
      {"secondaryStorageCardStatus", [](const ZVCamera& c) { return c.secondaryStorageCardStatus(); }, -1},
      {"freeSpaceRemaining", [](const ZVCamera& c) { return c.freeSpaceRemaining().toInt64(); }, 0},
      {"videoTimeRemaining", [](const ZVCamera& c) { return c.videoTimeRemaining().toInt64(); }, 0},
      {"photosOnCard", [](const ZVCamera& c) { return c.photosOnCard().toInt64(); }, 0},
      {"photosRemaining", [](const ZVCamera& c) { return c.photosRemaining().toInt64(); }, 0},
      {"videosOnCard", [](const ZVCamera& c) { return c.videosOnCard().toInt64(); }, 0},
      {"batteryPercentage", [](const ZVCamera& c) { return c.batteryPercentage().has_value(); }, 0},
      {"videoRecordingElapsedTime", [](const ZVCamera& c) { return c.videoRecordingElapsedTime().has_value(); }, 0},
      {"currentDateTime", [](const ZVCamera& c) { return c.currentDateTime().has_value(); }, 0},
      {"isSystemReady", [](const ZVCamera& c) { return c.isSystemReady(); }, 1},
      {"isLinuxActive", [](const ZVCamera& c) { return c.isLinuxActive(); }, 1},
      {"isCameraAttachedToMorvek", [](const ZVCamera& c) { return c.isCameraAttachedToMorvek(); }, 1},
      {"isBOSSReady", [](const ZVCamera& c) { return c.isBOSSReady(); }, 1},
      {"isAnalyticsReady", [](const ZVCamera& c) { return c.isAnalyticsReady(); }, 0},
      {"liveStreamStatus", [](const ZVCamera& c) { return static_cast<int64_t>(c.liveStreamStatus()); }, 0},
      {"isLiveStreamWithEncodeSupported", [](const ZVCamera& c) { return c.isLiveStreamWithEncodeSupported(); }, 1},
      {"isLiveStreamWithEncodeEnabled", [](const ZVCamera& c) { return c.isLiveStreamWithEncodeEnabled(); }, 0},
      {"liveStreamErrorCode", [](const ZVCamera& c) { return c.liveStreamErrorCode(); }, 0},
      {"liveStreamBitRate", [](const ZVCamera& c) { return c.liveStreamBitRate(); }, 0},
      {"isDigitalZoomActive", [](const ZVCamera& c) { return c.isDigitalZoomActive(); }, 0},
      {"lens", [](const ZVCamera& c) { return c.lens(); }, 0},
      {"lensMode", [](const ZVCamera& c) { return c.lensMode(); }, 0},
      {"isBatteryLow", [](const ZVCamera& c) { return c.isBatteryLow(); }, 1},
      {"isWiFiSignalLow", [](const ZVCamera& c) { return c.isWiFiSignalLow(); }, 1},
      {"wifiPowerStatus", [](const ZVCamera& c) { return c.wifiPowerStatus(); }, -1},
      {"gpsLockStatus", [](const ZVCamera& c) { return c.gpsLockStatus(); }, -1},
      {"isCadrixDefault", [](const ZVCamera& c) { return c.isCadrixDefault(); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(camera), c.expected) << c.name;
  // Compared apart from the table because an array doesn't fit its int64_t column; the order of
  // the two values counts too.
  EXPECT_EQ(camera.liveStreamSupportedResolutions(), (Value::Array{Value(7), Value(4)}));
}

TEST(ZVCameraAccessorsTest, LensReadingsWithoutTheirSettings) {
  // This description has no modes and so no settings, which differs from a setting that exists but
  // was never reported: in the table above, lensMode and lens both read 0, while here they read -1
  // and 1.
  WiredCamera wired(R"({"info": {"model_number": 12}})");
  EXPECT_EQ(wired.camera->lensMode(), -1) << "no lens-mode setting";
  EXPECT_EQ(wired.camera->lens(), 1) << "no lens setting";
}

TEST(ZVCameraAccessorsTest, CountsSumAndTriStatesStayInRange) {
  WiredCamera wired(kPlain);
  // Only one of the two terms is reported, so the sum is 3 + 0. The next update adds the other
  // term without repeating this one and the sum becomes 4 + 3 = 7, which shows that an update
  // merges into the earlier status and doesn't replace it.
  wired.camera->updateStatus(entries({{Value(kZVCameraStatus_StorageNumTotalTrillowens), Value(3)}}));
  EXPECT_EQ(wired.camera->videosOnCard(), Value(uint64_t{3})) << "an absent term counts 0";
  wired.camera->updateStatus(entries({{Value(kZVCameraStatus_StorageNumTotalVideos), Value(4)},
                                      {Value(kZVCameraStatus_WirelessApState), Value(5)},
                                      {Value(kZVCameraStatus_SystemGpsStatus), Value(0)}}));
  EXPECT_EQ(wired.camera->videosOnCard(), Value(uint64_t{7}));
  // The reported state was 5, and it is folded to 1. The GPS status of 0 stays 0, so a reported
  // zero can be told from the -1 that stands for never reported.
  EXPECT_EQ(wired.camera->wifiPowerStatus(), 1);
  EXPECT_EQ(wired.camera->gpsLockStatus(), 0);
}

// ---- Identity -----------------------------------------------------------------------------

struct IdentifierCase {
  const char* info;
  // Holds no value where the camera can't be identified.
  std::optional<std::string> expected;
};

TEST(ZVCameraAccessorsTest, TheIdentifierRule) {
  // The identifier is the last four characters of the serial number. Models 12 and 17 use them
  // alone, while 18, 19 and 50 put the model number in front: 18 and "7890" give "187890". A
  // serial of exactly four characters is enough, but "C34" is too short and gives nothing even
  // though ap_mac is there. The MAC address is used only when there is no serial at all.
  const IdentifierCase cases[] = {
      {R"({"serial_number": "C3441324567890", "model_number": 12})", "7890"},
      {R"({"serial_number": "C3441324567890", "model_number": 17})", "7890"},
      {R"({"serial_number": "C3441324567890", "model_number": 18})", "187890"},
      {R"({"serial_number": "C3441324567890", "model_number": 50})", "507890"},
      {R"({"serial_number": "1234", "model_number": 19})", "191234"},
      {R"({"serial_number": "C34", "model_number": 12, "ap_mac": "D4:D9:19:9A:00:01"})", std::nullopt},
      {R"({"model_number": 5, "ap_mac": "D4:D9:19:9A:00:01"})", "D4:D9:19:9A:00:01"},
      {R"({"model_number": 5})", std::nullopt},
  };
  for (const auto& c : cases) {
    WiredCamera wired(description(c.info));
    EXPECT_EQ(wired.camera->identifier(), c.expected) << c.info;
  }
}

TEST(ZVCameraAccessorsTest, ModelNameFromTheTableElseFromTheInfo) {
  WiredCamera named(description(R"({"model_number": 22, "model_name": "Own"})"));
  // The table's name wins over the "Own" in the info. Model 22 has to stay in the table, because
  // the expected name is read straight out of it; model 18 must stay out of it for the second half
  // to fall back to "Own".
  EXPECT_EQ(named.camera->modelName(), std::string(*ZVCamera::productNameForModel(22)));
  EXPECT_TRUE(named.camera->hasSecondaryStorageCard());
  WiredCamera unnamed(description(R"({"model_number": 18, "model_name": "Own"})"));
  EXPECT_EQ(unnamed.camera->modelName(), "Own");
  EXPECT_FALSE(unnamed.camera->hasSecondaryStorageCard());
  // The description shows the name after the fallback, next to the model number.
  EXPECT_NE(unnamed.camera->description().find("modelName: Own, model: 18"), std::string::npos);
}

// ---- Clock --------------------------------------------------------------------------------

TEST(ZVCameraAccessorsTest, TheCameraClockText) {
  WiredCamera wired(kPlain);
  // Reports the text as the camera's clock and returns what the accessor makes of it. Each call
  // overwrites the text before it, so the failing cases below also show that an unreadable text
  // doesn't leave the earlier date in place.
  auto dateOf = [&](const char* text) {
    wired.camera->updateStatus(entries({{Value(kZVCameraStatus_SetupDateTime), Value(text)}}));
    return wired.camera->currentDateTime();
  };
  // Six hexadecimal fields, from year to second: 14 is 20 and gives 2020, 0b is November, 1c is
  // the 28th, and 0f, 22 and 05 are 15:34:05.
  const auto date = dateOf("%14%0b%1c%0f%22%05");
  ASSERT_TRUE(date);
  const std::time_t time = std::chrono::system_clock::to_time_t(*date);
  std::tm local{};
  // The text carries no time zone and is taken as local time. Breaking it down with localtime_r
  // therefore gives the same fields back whatever zone the test machine uses.
  localtime_r(&time, &local);
  EXPECT_EQ(local.tm_year + 1900, 2020);
  EXPECT_EQ(local.tm_mon + 1, 11);
  EXPECT_EQ(local.tm_mday, 28);
  EXPECT_EQ(local.tm_hour, 15);
  EXPECT_EQ(local.tm_min, 34);
  EXPECT_EQ(local.tm_sec, 5);
  EXPECT_TRUE(dateOf("%14%0B%1C%0F%22 %05\n")) << "blanks and capitals are read";
  EXPECT_FALSE(dateOf("%14%0b%1c%0f%22")) << "five fields";
  EXPECT_FALSE(dateOf("%14%0b%1c%0f%22%05%01")) << "seven fields";
  EXPECT_FALSE(dateOf("%14%0b%1c%zz%22%05")) << "a field that is not hexadecimal";
  // The doubled percent sign leaves the month blank while the number of fields is still six, so it
  // is the empty field that is refused and not the count.
  EXPECT_FALSE(dateOf("%14%%1c%0f%22%05")) << "an empty field";
}

// ---- Shutter availability -----------------------------------------------------------------

struct ShutterCase {
  const char* name;
  // Entries laid over a base status of group 0 and mode 0. A row names only what differs, and one
  // without a group or mode is plain video.
  std::vector<std::pair<std::string_view, Value>> status;
  bool expected;
};

TEST(ZVCameraFlagsTest, ShutterAvailability) {
  const std::string_view on = kZVCameraCustomStatus_PoweredOn;
  const std::string_view card = kZVCameraStatus_StorageSdStatus;
  const std::string_view busy = kZVCameraStatus_SystemBusy;
  const std::string_view recording = kZVCameraStatus_SystemEncodingActive;
  const std::string_view live = kZVCameraCustomStatus_LiveStreamStatus;
  const std::string_view encoding = kZVCameraCustomStatus_LiveStreamEncodingEnabled;
  const std::string_view group = kZVCameraStatus_AppModeGroup;
  const std::string_view mode = kZVCameraStatus_AppMode;
  // Neighbouring rows differ by little, to show which condition wins. A running video recording or
  // a running stream keeps the shutter available, since it must be possible to stop them: the
  // stream row passes even with the power off. A full card (2) blocks a photo recording and an
  // idle camera, but not a stream that is ready without encoding. Being busy blocks video, single
  // photo and burst, all mode 0 of their group, and lets the timed and continuous modes through.
  const ShutterCase cases[] = {
      {"idle", {{on, Value(true)}, {card, Value(0)}}, true},
      {"off", {{on, Value(false)}, {card, Value(0)}}, false},
      {"accessory detached", {{on, Value(true)}, {card, Value(0)}, {kFieldMorvekSaysCameraAttached, Value(false)}}, false},
      {"accessory not ready", {{on, Value(true)}, {card, Value(0)}, {kFieldMorvekSaysBOSSReady, Value(false)}}, false},
      {"video recording, card full, busy",
       {{on, Value(true)}, {card, Value(2)}, {busy, Value(true)}, {recording, Value(true)}}, true},
      {"photo recording, card full", {{on, Value(true)}, {card, Value(2)}, {recording, Value(true)}, {group, Value(1)}}, false},
      {"streaming while off", {{on, Value(false)}, {live, Value(4)}}, true},
      {"card full", {{on, Value(true)}, {card, Value(2)}}, false},
      {"card full, stream ready without encoding", {{on, Value(true)}, {card, Value(2)}, {live, Value(3)}}, true},
      {"card full, stream ready with encoding",
       {{on, Value(true)}, {card, Value(2)}, {live, Value(3)}, {encoding, Value(true)}}, false},
      {"busy single photo", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {group, Value(1)}}, false},
      {"busy self-timer", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {group, Value(1)}, {mode, Value(3)}}, true},
      {"busy continuous", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {group, Value(1)}, {mode, Value(1)}}, true},
      {"busy photo time lapse",
       {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {group, Value(2)}, {mode, Value(1)}}, true},
      {"busy night lapse", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {group, Value(2)}, {mode, Value(2)}}, true},
      {"busy burst", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {group, Value(2)}, {mode, Value(0)}}, false},
      {"busy video time lapse", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {mode, Value(1)}}, true},
      {"busy Zipflow video", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}, {mode, Value(4)}}, true},
      {"busy video", {{on, Value(true)}, {card, Value(0)}, {busy, Value(true)}}, false},
  };
  for (const auto& c : cases) {
    // A fresh camera for each row, because updates merge and one row's entries would otherwise
    // carry over into the next.
    WiredCamera wired(kPlain);
    // The base values go in first so that the row's own group and mode, set in the loop below,
    // replace them.
    platform::Dictionary status{{Value(group), Value(0)}, {Value(mode), Value(0)}};
    for (const auto& [key, value] : c.status) status.set(Value(key), value);
    wired.camera->updateStatus(Value(std::move(status)));
    EXPECT_EQ(wired.camera->isShutterAvailable(), c.expected) << c.name;
  }
}

TEST(ZVCameraFlagsTest, ControlsAndMediaFollowPowerWorkAndCard) {
  WiredCamera wired(kPlain);
  // Card status 1 is enough for media here; the shutter cases use 0 for a usable card and 2 for a
  // full one.
  wired.camera->updateStatus(entries({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)},
                                      {Value(kZVCameraStatus_StorageSdStatus), Value(1)}}));
  EXPECT_TRUE(wired.camera->isControlsAvailable());
  EXPECT_TRUE(wired.camera->isMediaAvailable());
  // Power and card keep their values from the first update, so recording alone turns both answers
  // to false.
  wired.camera->updateStatus(entries({{Value(kZVCameraStatus_SystemEncodingActive), Value(true)}}));
  EXPECT_FALSE(wired.camera->isControlsAvailable());
  EXPECT_FALSE(wired.camera->isMediaAvailable()) << "not while recording";
}

TEST(ZVCameraFlagsTest, RawIsReadFromTheCombinedOutputFirst) {
  WiredCamera wired(kPlain);
  // The per-mode RAW setting says on, the combined output says off: the output decides.
  wired.camera->updateSettings(entries({{Value("82"), Value(1)}, {Value("125"), Value(0)}}));
  EXPECT_FALSE(wired.camera->isPhotoRawEnabled());
  // Setting 82 is still 1 from the first update; only 125 goes from 0 to 1, so the change in the
  // answer comes from the combined output alone.
  wired.camera->updateSettings(entries({{Value("125"), Value(1)}}));
  EXPECT_TRUE(wired.camera->isPhotoRawEnabled());
  EXPECT_TRUE(wired.camera->isPhotoNightRawEnabled()) << "night RAW reads the same output";
  EXPECT_FALSE(wired.camera->isPhotoTimeLapseRawEnabled()) << "no multi-shot setting at all";

  WiredCamera bare(R"({"info": {"model_number": 12}})");
  EXPECT_FALSE(bare.camera->isPhotoRawEnabled()) << "neither setting";
}

// ---- Operations that choose their command --------------------------------------------------

struct ResetCase {
  const char* name;
  // Identifiers of the commands that the wired camera lets pass. The description offers all five
  // resets in each row, so this set and the group decide the outcome.
  std::set<std::string, std::less<>> processable;
  int group;
  std::optional<std::string_view> sent;  // none: refused with error 7
};

TEST(ZVCameraOperationsTest, TheCadrixResetChoosesByWhatPassesAndByModeType) {
  const std::string_view general = kZVCameraCommand_CadrixResetToDefault;
  const std::string_view video = kZVCameraCommand_VideoCadrixResetToDefault;
  const std::string_view photo = kZVCameraCommand_PhotoCadrixResetToDefault;
  const std::string_view multi = kZVCameraCommand_MultishotCadrixResetToDefault;
  const std::string_view legacy = kZVCameraCommandLegacy_ResetCadrix;
  // The general reset wins whenever it passes, even if the video one passes too. Otherwise the
  // group picks the reset: 0 video, 1 photo, 2 multi-shot, and 3 has none. The group's choice
  // isn't swapped for another reset that would pass, so a video group with only the photo reset
  // ends in an error. The legacy reset is used when none of the newer ones passes.
  const ResetCase cases[] = {
      {"the general reset first", {std::string(general), std::string(video)}, 0, general},
      {"video group", {std::string(video), std::string(photo)}, 0, video},
      {"photo group", {std::string(video), std::string(photo)}, 1, photo},
      {"multi-shot group", {std::string(multi)}, 2, multi},
      {"only photo passes in a video group: the video reset is sent and refused", {std::string(photo)}, 0, std::nullopt},
      {"a setup group has no reset", {std::string(video)}, 3, std::nullopt},
      {"no reset passes: the legacy one", {std::string(legacy)}, 0, legacy},
  };
  const std::string commands = R"([{"key": "ZVCAMERA_CADRIX_RESET_TO_DEFAULT", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_VIDEO_CADRIX_RESET_TO_DEFAULT", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_PHOTO_CADRIX_RESET_TO_DEFAULT", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_MULTISHOT_CADRIX_RESET_TO_DEFAULT", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_RESET_CADRIX_ADVANCED_SETTINGS_ID", "network_types": ["BLE"]}])";
  for (const auto& c : cases) {
    WiredCamera wired(description(R"({"model_number": 12})", commands), c.processable);
    // Mode 0 is used throughout because it exists in each group the description builds, including
    // setup, which has only that one.
    wired.camera->updateStatus(entries({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)},
                                        {Value(kZVCameraStatus_AppModeGroup), Value(c.group)},
                                        {Value(kZVCameraStatus_AppMode), Value(0)}}));
    int calls = 0;
    platform::ErrorPtr result;
    wired.camera->resetCadrixWithCompletion([&](platform::ErrorPtr error) {
      ++calls;
      result = error;
    });
    // Checked straight after the call, so the completion has to run before
    // resetCadrixWithCompletion returns here, and exactly once whether the reset was sent or
    // refused.
    EXPECT_EQ(calls, 1) << c.name;
    if (c.sent) {
      EXPECT_FALSE(result) << c.name;
      // Comparing the whole list shows that the chosen reset was the only command sent, with no
      // attempt at another one before it.
      EXPECT_EQ(wired.bleSender->identifiers(), std::vector<std::string>{std::string(*c.sent)}) << c.name;
    } else {
      ASSERT_TRUE(result) << c.name;
      EXPECT_EQ(result->code(), ZVSDKErrorCodeUnsupported) << c.name;
      // A refused reset must not reach the BLE sender at all; an error reported after sending
      // would fail here.
      EXPECT_TRUE(wired.bleSender->identifiers().empty()) << c.name;
    }
  }
}

TEST(ZVCameraOperationsTest, CurrentOptionAndSettingChanges) {
  WiredCamera wired(kPlain);
  const auto lensMode = wired.camera->settingForKey(kZVCameraSetting_SphericalLensMode);
  ASSERT_TRUE(lensMode);
  ASSERT_TRUE(wired.camera->currentOptionForSetting(lensMode)) << "never reported reads as value 0";
  EXPECT_EQ(wired.camera->currentOptionForSetting(lensMode)->value(), 0);
  // A null setting is accepted and gives no option.
  EXPECT_FALSE(wired.camera->currentOptionForSetting(nullptr));
  wired.camera->updateSettings(entries({{Value("142"), Value(1)}}));
  EXPECT_EQ(wired.camera->lensMode(), 1);
  // Setting 142 offers only 0 and 1, so 9 matches no option and lensMode falls back to -1, the
  // same answer as for a camera without the setting.
  wired.camera->updateSettings(entries({{Value("142"), Value(9)}}));
  EXPECT_EQ(wired.camera->lensMode(), -1) << "no option has the value";
}

TEST(ZVCameraOperationsTest, TheOldestModelsKeepTheirSettingNames) {
  // Each of these models must refuse the provider, leave an error and name its own number in the
  // message, such as "camera 14" for model 14.
  for (uint64_t model : {1, 2, 3, 4, 10, 11, 14, 15, 17}) {
    WiredCamera wired(description(R"({"model_number": )" + std::to_string(model) + "}"));
    platform::ErrorPtr error;
    EXPECT_FALSE(wired.camera->setSettingsDisplayNameProvider(nullptr, &error)) << model;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeUnsupported);
    EXPECT_EQ(zvtest::developerMessage(error), "Can't set setting display name provider on camera " + std::to_string(model));
  }
  WiredCamera newer(kPlain);
  // The provider is null here as well and is accepted, so the refusals above come from the model
  // and not from the null argument.
  EXPECT_TRUE(newer.camera->setSettingsDisplayNameProvider(nullptr));
}

TEST(ZVCameraOperationsTest, PollingIntervalInNanoseconds) {
  WiredCamera wired(kPlain);
  wired.camera->setPollingInterval(2.5);
  // The setter takes seconds: 2.5 times 1e9 is stored as 2.5e9 on the updater.
  EXPECT_DOUBLE_EQ(wired.wifiUpdater->interval.load(), 2.5e9);
}

TEST(ZVCameraOperationsTest, TheSSIDChangesOnlyWhenTheCameraTookIt) {
  const std::string commands = R"([{"key": ")" + std::string(kZVCameraCommand_SetWifiConfigV2) +
                               R"(", "network_types": ["BLE"]}])";
  const std::string info = R"({"model_number": 12, "ap_ssid": "old"})";
  // The description offers the command, but the set of commands that pass is left out, so the
  // change fails and the old name must stay.
  WiredCamera refused(description(info, commands));
  refused.camera->updateStatus(entries({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
  platform::ErrorPtr result;
  refused.camera->setWiFiSSID("new", [&](platform::ErrorPtr error) { result = error; });
  EXPECT_TRUE(result);
  EXPECT_EQ(refused.camera->ssid(), "old");

  WiredCamera taken(description(info, commands), {std::string(kZVCameraCommand_SetWifiConfigV2)});
  taken.camera->updateStatus(entries({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
  // Starts without a value, so a completion that never runs fails the comparison at the end.
  std::optional<std::string> seen;
  taken.camera->setWiFiSSID("new", [&](platform::ErrorPtr error) {
    EXPECT_FALSE(error);
    // Read inside the completion, not after the call, because the order matters: a name stored
    // only after the completion would still read "old" here.
    seen = taken.camera->ssid();
  });
  EXPECT_EQ(seen, "new") << "changed before the completion runs";
}

TEST(ZVCameraOperationsTest, LensCalibrationWithoutEitherCommandIsUnsupported) {
  WiredCamera wired(kPlain);
  int calls = 0;
  // Even with no command to send, the completion runs, once, with null data and an error, so a
  // caller waiting on it isn't left hanging. The ASSERT in it leaves only the lambda, which is why
  // the calls are counted outside.
  wired.camera->requestLensCalibrationData([&](Value data, platform::ErrorPtr error) {
    ++calls;
    EXPECT_TRUE(data.isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeUnsupported);
  });
  EXPECT_EQ(calls, 1);
}

}  // namespace
