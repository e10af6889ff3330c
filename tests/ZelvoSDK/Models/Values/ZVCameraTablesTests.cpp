/*
 * Compares the camera lookup tables with tab-separated fixture texts that stand for the expected
 * contents. The helpers cut a fixture into rows of owned strings, and each table test walks those
 * rows, asks the table for the first column and compares the answer with a later one. C++ cannot
 * look up a constant by its name at run time, so the KEY lists pair each listed name with its
 * value and the tests check the constants through them. Sizes are asserted alongside the rows, so
 * an extra table entry fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZelvoSDK/Models/Values/CameraTableFixtures.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraDescriptorStatusKeyMap.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeyMap.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

// Cuts at each separator and keeps empty fields, so the result has one more element than there are
// separators: "a..b" at '.' gives "a", "" and "b", and an empty text gives one empty field, not an
// empty list. The column positions used by the tests depend on this, because dropping an empty
// column would shift the ones after it.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    // When no separator is left, end is npos and the rest of the text is taken. The field is
    // stored as a std::string, so the result does not point into the argument, which may be a
    // temporary.
    fields.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    // After a separator at the very end, start equals text.size(). substr still accepts that
    // position and yields the final empty field, after which the loop returns.
    start = end + 1;
  }
}

// Splits into lines first and into columns second, skipping empty lines so that the line break at
// the end of a fixture does not count as a row. For example "1\tA\n\n2\tB\n" gives two rows of two
// columns. The size checks in the tests count these rows.
std::vector<std::vector<std::string>> rows(std::string_view fixture) {
  std::vector<std::vector<std::string>> result;
  for (const auto& line : split(fixture, '\n')) {
    if (!line.empty()) result.push_back(split(line, '\t'));
  }
  return result;
}

// #name turns the identifier into text while name alone gives its value, so one mention yields
// both halves of the pair and the two cannot drift apart. The macro is removed again after the
// last list.
#define KEY(name) std::pair<std::string_view, std::string_view>(#name, name)

// Keyed by constant name, so the order of the entries does not matter. A new model code constant
// needs an entry here and a row in kCameraModelStringsFixture together, because the test compares
// the two sizes.
const std::map<std::string_view, std::string_view> kModelStringConstants = {
    KEY(kZVCameraModelString_VEXA_1),
    KEY(kZVCameraModelString_VEXA_2),
    KEY(kZVCameraModelString_VEXA_2_WIFI),
    KEY(kZVCameraModelString_VEXA_3_PELLANDO),
    KEY(kZVCameraModelString_VEXA_3_TORVEN),
    KEY(kZVCameraModelString_VEXA_3_GRENTAL),
    KEY(kZVCameraModelString_VEXA_3_PELLANDO_2),
    KEY(kZVCameraModelString_VEXA_3_PLUS_OSTRAVEN),
    KEY(kZVCameraModelString_VEXA_3_PLUS_DELMIRE),
    KEY(kZVCameraModelString_VEXA_3_ESKARO),
    KEY(kZVCameraModelString_VEXA_3_QUENDAL),
    KEY(kZVCameraModelString_VEXA_3_VARNOSK),
    KEY(kZVCameraModelString_VEXA_4_FOLWICK),
    KEY(kZVCameraModelString_VEXA_4_ZANDOR),
    KEY(kZVCameraModelString_VEXA_4_TRESKAL),
    KEY(kZVCameraModelString_VEXA_5_HOLVINE),
    KEY(kZVCameraModelString_VEXA_5_ULBRENT),
    KEY(kZVCameraModelString_TWINARA),
    KEY(kZVCameraModelString_VEXA_6_SAVELLO),
    KEY(kZVCameraModelString_VEXA_6_NYMBRIO),
    KEY(kZVCameraModelString_MOSKEL),
    KEY(kZVCameraModelString_FENDRAL),
    KEY(kZVCameraModelString_RANDLEX),
    KEY(kZVCameraModelString_KESTOVA),
    KEY(kZVCameraModelString_QUARLE),
    KEY(kZVCameraModelString_OMBREL),
};

// Lets the status test go from a constant's name in the fixture to its value. Unlike
// kSettingConstants, this list carries no ids in its order; the fixture rows tie each name to an
// id, so entries may be added anywhere.
const std::map<std::string_view, std::string_view> kStatusConstants = {
    KEY(kZVCameraStatus_SystemInternalBatteryPresent),
    KEY(kZVCameraStatus_SystemInternalBatteryLevel),
    KEY(kZVCameraStatus_SystemExternalBatteryPresent),
    KEY(kZVCameraStatus_SystemExternalBatteryLevel),
    KEY(kZVCameraStatus_SystemHot),
    KEY(kZVCameraStatus_SystemBusy),
    KEY(kZVCameraStatus_SystemQuickCaptureActive),
    KEY(kZVCameraStatus_SystemEncodingActive),
    KEY(kZVCameraStatus_SystemLcdLockActive),
    KEY(kZVCameraStatus_VideoProgressCounter),
    KEY(kZVCameraStatus_BroadcastProgressCounter),
    KEY(kZVCameraStatus_BroadcastViewersCount),
    KEY(kZVCameraStatus_BroadcastBstatus),
    KEY(kZVCameraStatus_WirelessEnable),
    KEY(kZVCameraStatus_WirelessPairStatusState),
    KEY(kZVCameraStatus_WirelessPairStatusType),
    KEY(kZVCameraStatus_WirelessPairStatusPairTime),
    KEY(kZVCameraStatus_WirelessScanStatusState),
    KEY(kZVCameraStatus_WirelessScanStatusScanTimeMsec),
    KEY(kZVCameraStatus_WirelessProvisionStatus),
    KEY(kZVCameraStatus_WirelessRemoteControlVersion),
    KEY(kZVCameraStatus_WirelessRemoteControlConnected),
    KEY(kZVCameraStatus_WirelessPairing),
    KEY(kZVCameraStatus_WirelessWlanSsid),
    KEY(kZVCameraStatus_WirelessApSsid),
    KEY(kZVCameraStatus_WirelessAppCount),
    KEY(kZVCameraStatus_StreamEnable),
    KEY(kZVCameraStatus_StorageSdStatus),
    KEY(kZVCameraStatus_StorageRemainingPhotos),
    KEY(kZVCameraStatus_StorageRemainingVideoTime),
    KEY(kZVCameraStatus_StorageNumGroupPhotos),
    KEY(kZVCameraStatus_StorageNumGroupVideos),
    KEY(kZVCameraStatus_StorageNumTotalPhotos),
    KEY(kZVCameraStatus_StorageNumTotalVideos),
    KEY(kZVCameraStatus_SetupDateTime),
    KEY(kZVCameraStatus_FwupdateOtaStatus),
    KEY(kZVCameraStatus_FwupdateDownloadCancelRequestPending),
    KEY(kZVCameraStatus_AppModeGroup),
    KEY(kZVCameraStatus_AppMode),
    KEY(kZVCameraStatus_SystemCameraLocateActive),
    KEY(kZVCameraStatus_VideoCadrixDefault),
    KEY(kZVCameraStatus_PhotoCadrixDefault),
    KEY(kZVCameraStatus_MultiShotCadrixDefault),
    KEY(kZVCameraStatus_MultiShotCountDown),
    KEY(kZVCameraStatus_StorageRemainingSpace),
    KEY(kZVCameraStatus_StreamSupported),
    KEY(kZVCameraStatus_WirelessWifiBars),
    KEY(kZVCameraStatus_SystemCurrentTimeMsec),
    KEY(kZVCameraStatus_StorageNumTagoras),
    KEY(kZVCameraStatus_StorageLastTagoraTimeMsec),
    KEY(kZVCameraStatus_SystemNextPollMsec),
    KEY(kZVCameraStatus_SystemAnalyticsReady),
    KEY(kZVCameraStatus_SystemAnalyticsSize),
    KEY(kZVCameraStatus_SystemInContextualMenu),
    KEY(kZVCameraStatus_StorageRemainingTimelapseTime),
    KEY(kZVCameraStatus_LiveviewExposureSelectType),
    KEY(kZVCameraStatus_LiveviewExposureSelectX),
    KEY(kZVCameraStatus_LiveviewExposureSelectY),
    KEY(kZVCameraStatus_SystemGpsStatus),
    KEY(kZVCameraStatus_WirelessApState),
    KEY(kZVCameraStatus_SystemInternalBatteryPercentage),
    KEY(kZVCameraStatus_AppVideoSelectedFlatmode),
    KEY(kZVCameraStatus_AppPhotoSelectedFlatmode),
    KEY(kZVCameraStatus_AppTimelapseSelectedFlatmode),
    KEY(kZVCameraStatus_SystemAccMicStatus),
    KEY(kZVCameraStatus_AppDigitalZoom),
    KEY(kZVCameraStatus_WirelessBand),
    KEY(kZVCameraStatus_SystemDigitalZoomActive),
    KEY(kZVCameraStatus_SystemMobileFriendlyVideo),
    KEY(kZVCameraStatus_SystemFirstTimeUse),
    KEY(kZVCameraStatus_StorageSecSdStatus),
    KEY(kZVCameraStatus_WirelessBand5ghzAvail),
    KEY(kZVCameraStatus_SystemReady),
    KEY(kZVCameraStatus_SystemBattOkayForOta),
    KEY(kZVCameraStatus_AppCaptureDelay),
    KEY(kZVCameraStatus_SystemVideoLowTempAlert),
    KEY(kZVCameraStatus_SystemActualOrientation),
    KEY(kZVCameraStatus_SystemThermalMitigationMode),
    KEY(kZVCameraStatus_VideoZoomWhileEncoding),
    KEY(kZVCameraStatus_AppCurrentMode),
    KEY(kZVCameraStatus_AppCadrixDefault),
    KEY(kZVCameraStatus_SystemLogsReady),
    KEY(kZVCameraStatus_SystemZipflow1xActive),
    KEY(kZVCameraStatus_AppActiveVideoPresets),
    KEY(kZVCameraStatus_AppActivePhotoPresets),
    KEY(kZVCameraStatus_AppActiveTimelapsePresets),
    KEY(kZVCameraStatus_AppActivePresetsGroup),
    KEY(kZVCameraStatus_AppActivePreset),
    KEY(kZVCameraStatus_AppPresetModified),
    KEY(kZVCameraStatus_StorageRemainingTrillowens),
    KEY(kZVCameraStatus_StorageNumTotalTrillowens),
    KEY(kZVCameraStatus_AppCaptureDelayActive),
    KEY(kZVCameraStatus_SystemTessikMicStatus),
    KEY(kZVCameraStatus_SystemZipflowSpeedRampActive),
    KEY(kZVCameraStatus_SystemLinuxCoreActive),
    KEY(kZVCameraStatus_SystemCameraLensType),
    KEY(kZVCameraStatus_VideoQuorvanceCaptureActive),
    KEY(kZVCameraStatus_AppScheduledPreset),
};

// Exported setting keys, in the order of the camera's setting identifiers.
const std::vector<std::pair<std::string_view, std::string_view>> kSettingConstants = {
    KEY(kZVCameraSetting_VideoDefaultSubMode),
    KEY(kZVCameraSetting_VideoResolution),
    KEY(kZVCameraSetting_VideoFps),
    KEY(kZVCameraSetting_VideoFov),
    KEY(kZVCameraSetting_VideoTimelapseRate),
    KEY(kZVCameraSetting_VideoLooping),
    KEY(kZVCameraSetting_VideoPiv),
    KEY(kZVCameraSetting_VideoLowLight),
    KEY(kZVCameraSetting_VideoSpotMeter),
    KEY(kZVCameraSetting_VideoCadrix),
    KEY(kZVCameraSetting_VideoCadrixWhiteBalance),
    KEY(kZVCameraSetting_VideoCadrixColor),
    KEY(kZVCameraSetting_VideoCadrixIso),
    KEY(kZVCameraSetting_VideoCadrixSharpness),
    KEY(kZVCameraSetting_VideoCadrixEv),
    KEY(kZVCameraSetting_PhotoDefaultSubMode),
    KEY(kZVCameraSetting_PhotoResolution),
    KEY(kZVCameraSetting_PhotoContinuousRate),
    KEY(kZVCameraSetting_PhotoExposureTime),
    KEY(kZVCameraSetting_PhotoSpotMeter),
    KEY(kZVCameraSetting_PhotoCadrix),
    KEY(kZVCameraSetting_PhotoCadrixWhiteBalance),
    KEY(kZVCameraSetting_PhotoCadrixColor),
    KEY(kZVCameraSetting_PhotoCadrixIso),
    KEY(kZVCameraSetting_PhotoCadrixSharpness),
    KEY(kZVCameraSetting_PhotoCadrixEv),
    KEY(kZVCameraSetting_MultiShotDefaultSubMode),
    KEY(kZVCameraSetting_MultiShotResolution),
    KEY(kZVCameraSetting_MultiShotBurstRate),
    KEY(kZVCameraSetting_MultiShotTimelapseRate),
    KEY(kZVCameraSetting_MultiShotExposureTime),
    KEY(kZVCameraSetting_MultiShotNightlapseRate),
    KEY(kZVCameraSetting_MultiShotSpotMeter),
    KEY(kZVCameraSetting_MultiShotCadrix),
    KEY(kZVCameraSetting_MultiShotCadrixWhiteBalance),
    KEY(kZVCameraSetting_MultiShotCadrixColor),
    KEY(kZVCameraSetting_MultiShotCadrixIso),
    KEY(kZVCameraSetting_MultiShotCadrixSharpness),
    KEY(kZVCameraSetting_MultiShotCadrixEv),
    KEY(kZVCameraSetting_BroadcastDefaultSubMode),
    KEY(kZVCameraSetting_BroadcastResolution),
    KEY(kZVCameraSetting_BroadcastFps),
    KEY(kZVCameraSetting_BroadcastFov),
    KEY(kZVCameraSetting_BroadcastRecordResolution),
    KEY(kZVCameraSetting_BroadcastRecordFps),
    KEY(kZVCameraSetting_BroadcastRecordFov),
    KEY(kZVCameraSetting_BroadcastWindowSize),
    KEY(kZVCameraSetting_BroadcastPrivacy),
    KEY(kZVCameraSetting_SetupLcdBrightness),
    KEY(kZVCameraSetting_SetupLcdLock),
    KEY(kZVCameraSetting_SetupLcdSleep),
    KEY(kZVCameraSetting_SetupOrientation),
    KEY(kZVCameraSetting_SetupDefaultAppMode),
    KEY(kZVCameraSetting_SetupQuickCapture),
    KEY(kZVCameraSetting_SetupLed),
    KEY(kZVCameraSetting_SetupBeepVolume),
    KEY(kZVCameraSetting_SetupVideoFormat),
    KEY(kZVCameraSetting_SetupOsd),
    KEY(kZVCameraSetting_SetupAutoPowerDown),
    KEY(kZVCameraSetting_SetupStreamGopSize),
    KEY(kZVCameraSetting_SetupStreamIdrInterval),
    KEY(kZVCameraSetting_SetupStreamBitRate),
    KEY(kZVCameraSetting_SetupWirelessMode),
    KEY(kZVCameraSetting_SetupStreamWindowSize),
    KEY(kZVCameraSetting_BroadcastGopSize),
    KEY(kZVCameraSetting_BroadcastIdrInterval),
    KEY(kZVCameraSetting_BroadcastBitRate),
    KEY(kZVCameraSetting_VideoCurrentSubMode),
    KEY(kZVCameraSetting_PhotoCurrentSubMode),
    KEY(kZVCameraSetting_MultiShotCurrentSubMode),
    KEY(kZVCameraSetting_BroadcastCurrentSubMode),
    KEY(kZVCameraSetting_SetupLcd),
    KEY(kZVCameraSetting_VideoExposureTime),
    KEY(kZVCameraSetting_VideoCadrixIsoMode),
    KEY(kZVCameraSetting_PhotoCadrixIsoMin),
    KEY(kZVCameraSetting_MultiShotCadrixIsoMin),
    KEY(kZVCameraSetting_PhotoSingleWdr),
    KEY(kZVCameraSetting_VideoEis),
    KEY(kZVCameraSetting_AudioCadrix),
    KEY(kZVCameraSetting_AudioOption),
    KEY(kZVCameraSetting_AudioCadrixOption),
    KEY(kZVCameraSetting_PhotoSingleRaw),
    KEY(kZVCameraSetting_SetupGps),
    KEY(kZVCameraSetting_SetupLanguage),
    KEY(kZVCameraSetting_SetupVoiceControlLanguage),
    KEY(kZVCameraSetting_SetupLocalVoiceControl),
    KEY(kZVCameraSetting_SetupBeepVolumeV2),
    KEY(kZVCameraSetting_SetupLcdBrightnessV2),
    KEY(kZVCameraSetting_SetupDefaultAppModeFlat),
    KEY(kZVCameraSetting_SetupDiveSensitivity),
    KEY(kZVCameraSetting_SetupLedV2),
    KEY(kZVCameraSetting_SetupCurrentFlatMode),
    KEY(kZVCameraSetting_MultiShotTimelapseWdr),
    KEY(kZVCameraSetting_MultiShotTimelapseRaw),
    KEY(kZVCameraSetting_SetupAccMicMode),
    KEY(kZVCameraSetting_VideoNoAudio),
    KEY(kZVCameraSetting_PhotoCadrixExposureTime),
    KEY(kZVCameraSetting_PhotoNightRaw),
    KEY(kZVCameraSetting_MultiShotNightlapseRaw),
    KEY(kZVCameraSetting_PhotoSingleHdr),
    KEY(kZVCameraSetting_MultiShotTimelapseHdr),
    KEY(kZVCameraSetting_VideoCadrixIsoMin),
    KEY(kZVCameraSetting_SetupAutoScreenLock),
    KEY(kZVCameraSetting_SetupWakeOnVoice),
    KEY(kZVCameraSetting_GeneralCaptureDelay),
    KEY(kZVCameraSetting_SetupVideoCompression),
    KEY(kZVCameraSetting_VideoShortClipLength),
    KEY(kZVCameraSetting_VideoAspectRatio),
    KEY(kZVCameraSetting_PhotoSingleLumadex),
    KEY(kZVCameraSetting_MultiShotTimelapseLumadex),
    KEY(kZVCameraSetting_VideoZipflowSpeed),
    KEY(kZVCameraSetting_SetupLandscapeLock),
    KEY(kZVCameraSetting_VideoClipState),
    KEY(kZVCameraSetting_GeneralCadrix),
    KEY(kZVCameraSetting_GeneralCadrixWhiteBalance),
    KEY(kZVCameraSetting_GeneralCadrixColor),
    KEY(kZVCameraSetting_GeneralCadrixSharpness),
    KEY(kZVCameraSetting_GeneralCadrixEv),
    KEY(kZVCameraSetting_VideoDefaultResolution),
    KEY(kZVCameraSetting_MultiShotBurstRaw),
    KEY(kZVCameraSetting_VideoDigitalLenses),
    KEY(kZVCameraSetting_PhotoDigitalLenses),
    KEY(kZVCameraSetting_MultiShotDigitalLenses),
    KEY(kZVCameraSetting_VideoBitrate),
    KEY(kZVCameraSetting_PhotoOutput),
    KEY(kZVCameraSetting_MultiShotOutput),
    KEY(kZVCameraSetting_SetupDefaultPreset),
    KEY(kZVCameraSetting_GeneralFormat),
    KEY(kZVCameraSetting_GeneralOnscreenShortcuts1),
    KEY(kZVCameraSetting_GeneralOnscreenShortcuts2),
    KEY(kZVCameraSetting_GeneralOnscreenShortcuts3),
    KEY(kZVCameraSetting_GeneralOnscreenShortcuts4),
    KEY(kZVCameraSetting_GeneralTrillowenMegapixels),
    KEY(kZVCameraSetting_SetupAntiFlicker),
    KEY(kZVCameraSetting_VideoLullex),
    KEY(kZVCameraSetting_AudioMics),
    KEY(kZVCameraSetting_GeneralMicOption),
    KEY(kZVCameraSetting_SphericalMicOption),
    KEY(kZVCameraSetting_AudioRawAudio),
    KEY(kZVCameraSetting_AudioNoise),
    KEY(kZVCameraSetting_SetupQcDefaultLensMode),
    KEY(kZVCameraSetting_SphericalLensMode),
    KEY(kZVCameraSetting_SphericalLens),
    KEY(kZVCameraSetting_GeneralMode),
    KEY(kZVCameraSetting_VideoShutter),
    KEY(kZVCameraSetting_PhotoShutter),
    KEY(kZVCameraSetting_MultiShotBurstRateV2),
    KEY(kZVCameraSetting_SphericalOrbexLullex),
    KEY(kZVCameraSetting_GeneralWindOption),
    KEY(kZVCameraSetting_VideoHorizonLevelling),
    KEY(kZVCameraSetting_PhotoHorizonLevelling),
    KEY(kZVCameraSetting_GeneralDefaultCameraMode),
    KEY(kZVCameraSetting_GeneralModeButton),
    KEY(kZVCameraSetting_SetupFrontLcdDisplayMode),
    KEY(kZVCameraSetting_GeneralZipflowSpeedRamp),
    KEY(kZVCameraSetting_VideoDuration),
    KEY(kZVCameraSetting_MultiShotDuration),
    KEY(kZVCameraSetting_SetupFrontLcdScreenSaver),
    KEY(kZVCameraSetting_SetupRearLcdScreenSaver),
    KEY(kZVCameraSetting_MultiShotBitrate),
    KEY(kZVCameraSetting_GeneralDefaultPresetV2),
    KEY(kZVCameraSetting_ModsOrbexLensEnable),
    KEY(kZVCameraSetting_SetupLensDashboardButton),
    KEY(kZVCameraSetting_ModsSonvelaAudio),
    KEY(kZVCameraSetting_VideoHorizonLock),
    KEY(kZVCameraSetting_PhotoHorizonLock),
    KEY(kZVCameraSetting_VideoQuorvanceLength),
    KEY(kZVCameraSetting_GeneralScheduledCapture),
    KEY(kZVCameraSetting_ModsSonvelaMode),
};

#undef KEY

// The columns are the model number, the display name and the model codes separated by single
// spaces. Both lookup directions are checked from the same row, number to name and code to number.
TEST(ZVCameraModelTableTests, EveryModelHasItsDisplayNameAndCodes) {
  const auto models = rows(kCameraModelsFixture);
  ASSERT_EQ(models.size(), 23u);
  std::set<uint64_t> listed;
  for (const auto& row : models) {
    // std::stoull throws on a field that does not start with a number, so a heading line in the
    // fixture would end the test as a failure.
    const uint64_t model = std::stoull(row[0]);
    listed.insert(model);
    EXPECT_EQ(ZVCameraModelTable::productNameForModel(model), row[1]) << model;
    // A model may have several codes, and each must lead back to it. The code column may not be
    // empty or hold double spaces: split would then produce an empty code, which the table answers
    // with 0 instead of the model.
    for (const auto& code : split(row[2], ' ')) EXPECT_EQ(ZVCameraModelTable::modelForModelString(code), model) << code;
  }
  // Numbers between the rows, 0 and 18 included, have no entry.
  for (uint64_t model = 0; model <= 64; ++model) {
    if (!listed.count(model)) EXPECT_EQ(ZVCameraModelTable::productNameForModel(model), std::nullopt) << model;
  }
  // The largest number catches a lookup that narrows its argument, for instance to 32 bits, before
  // searching.
  EXPECT_EQ(ZVCameraModelTable::productNameForModel(UINT64_MAX), std::nullopt);
}

// Several codes can lead to one model, and several models can share one display name, as 14 and 34
// do. A name therefore cannot be turned back into a model number, and code that must tell models
// apart has to keep the number.
TEST(ZVCameraModelTableTests, SharedCodesAndNames) {
  EXPECT_EQ(ZVCameraModelTable::modelForModelString("KN3.21"), 2u);
  EXPECT_EQ(ZVCameraModelTable::modelForModelString("KN3.29"), 2u);
  EXPECT_EQ(ZVCameraModelTable::productNameForModel(14), "VEXA");
  EXPECT_EQ(ZVCameraModelTable::productNameForModel(34), "VEXA");
}

// Zero is the answer for an unknown code, and it cannot be mistaken for a model because model 0
// has no entry. Codes match whole and exactly: other case, a leading space, a shortened code or a
// full version such as "KN3.21.01.40.00" all miss. A caller holding a full version has to reduce
// it to "KN3.21" first.
TEST(ZVCameraModelTableTests, CodesWithoutAModelAndNearMissesGiveZero) {
  // The literals are wrapped in std::string_view because a braced list in a range-based for needs
  // elements of one type, and the constants are already views.
  for (const std::string_view code : {kZVCameraModelString_VEXA_1, kZVCameraModelString_VEXA_2, std::string_view("kn3.21"),
                                      std::string_view("KN3.21.01.40.00"), std::string_view("KN3.2"),
                                      std::string_view(" KN3.21"), std::string_view("")}) {
    EXPECT_EQ(ZVCameraModelTable::modelForModelString(code), 0u) << code;
  }
}

// Equal sizes together with a successful lookup for each row make the match work both ways,
// provided the fixture names no constant twice: neither side can then hold a name that the other
// lacks.
TEST(ZVCameraModelTableTests, ModelCodeConstantsHoldTheirCodes) {
  const auto constants = rows(kCameraModelStringsFixture);
  ASSERT_EQ(constants.size(), kModelStringConstants.size());
  for (const auto& row : constants) {
    const auto found = kModelStringConstants.find(row[0]);
    // This has to be an ASSERT, since the next line dereferences found and doing so with end() is
    // undefined behaviour.
    ASSERT_NE(found, kModelStringConstants.end()) << row[0];
    EXPECT_EQ(found->second, row[1]) << row[0];
  }
}

// The columns are the status id, the constant's name and the key path. Each path is compared
// twice, once through the table by id and once through the constant by name, so the table and the
// constants cannot disagree on a listed status without a failure.
TEST(ZVCameraDescriptorStatusKeyMapTests, EveryIdGivesItsKeyAndOthersNone) {
  const auto fixture = rows(kStatusIdsFixture);
  const auto& table = ZVCameraDescriptorStatusKeyMap::statusKeys();
  ASSERT_EQ(fixture.size(), 98u);
  ASSERT_EQ(table.size(), fixture.size());
  for (const auto& row : fixture) {
    const auto found = table.find(row[0]);
    ASSERT_NE(found, table.end()) << row[0];
    EXPECT_EQ(found->second, row[2]) << row[0];
    // The constant of that name holds the same key.
    ASSERT_TRUE(kStatusConstants.count(row[1])) << row[1];
    // at() would throw for a missing name; the ASSERT before it reports the name instead.
    EXPECT_EQ(kStatusConstants.at(row[1]), row[2]) << row[1];
  }
  // The first nine are gaps in the numbering: 1 to 107 without them leaves 98 numbers, the same as
  // the row count. 0 and 108 lie just outside that range. The last three show that ids are
  // compared as text, so "01", " 1" and "1.0" do not find "1".
  for (const std::string_view absent : {"5", "7", "12", "18", "25", "50", "51", "52", "53", "0", "108", "01", " 1", "1.0"}) {
    EXPECT_FALSE(table.count(absent)) << absent;
  }
  // Comparing addresses shows that a second call returns the same table instead of building
  // another, so a reference kept from one call refers to what later callers see.
  EXPECT_EQ(&table, &ZVCameraDescriptorStatusKeyMap::statusKeys());
}

// Spells out keys whose constant names can mislead: kZVCameraStatus_AppModeGroup holds
// "status/app/mode", whereas kZVCameraStatus_AppMode holds "status/app/sub_mode". Swapping the two
// would read the wrong level of the mode, so the literal paths are pinned here next to ids 43 and
// 44.
TEST(ZVCameraDescriptorStatusKeyMapTests, KeysTheCameraModelReadsByName) {
  const auto& table = ZVCameraDescriptorStatusKeyMap::statusKeys();
  EXPECT_EQ(table.at("60"), "status/system/next_poll_msec");
  EXPECT_EQ(table.at("43"), kZVCameraStatus_AppModeGroup);
  EXPECT_EQ(kZVCameraStatus_AppModeGroup, "status/app/mode");
  EXPECT_EQ(table.at("44"), kZVCameraStatus_AppMode);
  EXPECT_EQ(kZVCameraStatus_AppMode, "status/app/sub_mode");
  // This key and the two custom ones are not in kStatusConstants, so the fixture test does not
  // reach them and their literals are checked here. Note that this one has no "status/" prefix.
  EXPECT_EQ(kZVCameraStatus_ShutdownPending, "shutdown_pending");
  EXPECT_EQ(kZVCameraCustomStatus_PresetData, "status/custom/preset/data");
  EXPECT_EQ(kZVCameraCustomStatus_PoweredOn, "status/custom/powered_on");
}

// The columns are the identifier and the key path. Identifiers come in two forms, decimal numbers
// and texts such as "camera/VR", and both kinds live in the same table.
TEST(ZVCameraSettingKeyMapTests, EveryIdentifierGivesItsKeyPath) {
  const auto fixture = rows(kSettingIdentifiersFixture);
  const auto& table = ZVCameraSettingKeyMap::settingKeys();
  ASSERT_EQ(fixture.size(), 193u);
  ASSERT_EQ(table.size(), fixture.size());
  for (const auto& row : fixture) {
    const auto found = table.find(row[0]);
    ASSERT_NE(found, table.end()) << row[0];
    EXPECT_EQ(found->second, row[1]) << row[0];
  }
  // The numbers run from 1 to 169 without a gap, which the constants test below needs when it
  // looks up each position. Of the 193 entries that leaves 24 under other identifiers.
  for (int id = 1; id <= 169; ++id) EXPECT_TRUE(table.count(std::to_string(id))) << id;
  // Three identifiers lead to one key path, so the table cannot be inverted: a path alone does not
  // say which identifier it came from.
  EXPECT_EQ(table.at("camera/VR"), kZVCameraSetting_VideoResolution);
  EXPECT_EQ(table.at("camera/VV"), kZVCameraSetting_VideoResolution);
  EXPECT_EQ(table.at("2"), kZVCameraSetting_VideoResolution);
  EXPECT_EQ(table.at("camera/PV"), "video/preview");
  // Besides the numbers just outside the range, these are spellings close to real identifiers.
  // Lookup neither trims, parses numbers nor folds case, so "02" does not find "2" and "camera/vr"
  // does not find "camera/VR".
  for (const std::string_view absent : {"0", "170", "02", "2.0", " 2", "2 ", "camera/vr", "CAMERA/VR", ""}) {
    EXPECT_FALSE(table.count(absent)) << absent;
  }
  EXPECT_EQ(&table, &ZVCameraSettingKeyMap::settingKeys());
}

// The position of a constant in kSettingConstants decides its id: index 0 is id 1 and index 61 is
// id 62. An entry inserted or moved in the middle shifts all those after it and makes them fail
// against the wrong paths, so new settings belong at the end, with the expected count raised.
TEST(ZVCameraSettingKeyMapTests, OneConstantPerKeyPathWithStreamSettingsUnderStream) {
  const auto& table = ZVCameraSettingKeyMap::settingKeys();
  ASSERT_EQ(kSettingConstants.size(), 169u);
  std::set<std::string_view> values;
  for (size_t i = 0; i < kSettingConstants.size(); ++i) {
    const auto& [name, value] = kSettingConstants[i];
    // The set drops repeats, so its size at the end tells whether two constants share a path.
    values.insert(value);
    const std::string id = std::to_string(i + 1);
    // Ids 60 to 64 are the only ones whose constant differs from the table, and that includes
    // kZVCameraSetting_SetupWirelessMode at 63. For these five, a path from the table does not
    // equal the constant and needs its prefix changed before the two can be matched.
    if (i + 1 >= 60 && i + 1 <= 64) {
      // The camera reports these under "setup/"; the constants name them under "stream/".
      const std::string_view path = table.at(id);
      EXPECT_EQ(path.substr(0, 6), "setup/") << id;
      // The six characters of "setup/" are cut and "stream/" is put in front: id 62 turns
      // "setup/stream_bit_rate" into "stream/stream_bit_rate". The view is copied into a
      // std::string because joining with + needs one.
      EXPECT_EQ(value, "stream/" + std::string(path.substr(6))) << name;
    } else {
      EXPECT_EQ(value, table.at(id)) << name;
    }
  }
  // A constant repeated by a copying mistake would make the set smaller than the list.
  EXPECT_EQ(values.size(), kSettingConstants.size());
  EXPECT_EQ(table.at("62"), "setup/stream_bit_rate");
  EXPECT_EQ(kZVCameraSetting_SetupStreamBitRate, "stream/stream_bit_rate");
  EXPECT_EQ(kZVCameraSetting_SetupStreamWindowSize, "stream/stream_window_size");
}

}  // namespace
