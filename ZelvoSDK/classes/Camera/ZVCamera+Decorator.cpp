// Short answers about what the camera can do now, from its store, its settings' current options,
// its mode and the command gate. Synchronous and free of side effects.

#include <initializer_list>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

// The live-stream states of the store.
constexpr uint64_t kLiveStreamReady = 3;
constexpr uint64_t kLiveStreamStreaming = 4;

// -1 never reported, else 1 or 0.
int64_t tristate(const std::optional<platform::Value>& value) {
  // Keeps a state that was never reported apart from one reported as off, which storeBool() with a
  // fallback cannot do.
  if (!value) return -1;
  return value->toBool() ? 1 : 0;
}

bool isOneOf(int64_t value, std::initializer_list<int64_t> values) {
  for (int64_t v : values) {
    if (v == value) return true;
  }
  return false;
}

}  // namespace

// An unreported level reads as -1 and so counts as low, the same as a reported 0; any level from 1
// up does not.
bool ZVCamera::isBatteryLow() const { return batteryLevel() <= 0; }

// 0, 1 and the -1 of an unreported signal are low; 2 and above are not.
bool ZVCamera::isWiFiSignalLow() const { return wifiSignalStrength() < 2; }

int64_t ZVCamera::wifiPowerStatus() const { return tristate(valueForSettingsKey(kZVCameraStatus_WirelessApState)); }

int64_t ZVCamera::gpsLockStatus() const { return tristate(valueForSettingsKey(kZVCameraStatus_SystemGpsStatus)); }

// The order of the tests matters: the two cases that allow the shutter outright come first, then
// those that refuse it, and the busy state is weighed last.
bool ZVCamera::isShutterAvailable() const {
  const uint64_t liveStream = liveStreamStatus();
  // Comes before the power, card and busy tests, so a running video recording keeps its shutter
  // whatever they would say.
  if (isRecording() && modeGroupType() == ZVCameraModeGroupType_Video) return true;
  // A running live stream likewise passes without the later tests.
  if (liveStream == kLiveStreamStreaming) return true;
  if (!isOn() || !isCameraAttachedToMorvek() || !isBOSSReady()) return false;
  // Any card status but 0 refuses, including the -1 of a card never reported. The exception is a
  // live stream that is ready with encoding off: then status -1 passes, while the same status with
  // encoding on does not.
  if (storageCardStatus() != 0 && !(liveStream == kLiveStreamReady && !isLiveStreamWithEncodeEnabled())) return false;
  if (!isBusy()) return true;
  // Modes that stay busy while they wait for their next capture still take the shutter.
  return isOneOf(modeType(), {ZVCameraModeType_PhotoSelfTimer, ZVCameraModeType_PhotoContinuous,
                              ZVCameraModeType_PhotoNightLapse, ZVCameraModeType_PhotoTimeLapse,
                              ZVCameraModeType_VideoTimeLapse, ZVCameraModeType_NightLapseVideo,
                              ZVCameraModeType_VideoZipflow});
}

// Stricter than isShutterAvailable(): being busy or recording refuses in every mode, and neither
// the card nor the live stream is considered.
bool ZVCamera::isControlsAvailable() const {
  return isOn() && isCameraAttachedToMorvek() && isBOSSReady() && !isBusy() && !isRecording();
}

bool ZVCamera::isMediaAvailable() const {
  // Card status 1 is accepted here although it can refuse the shutter; -1, never reported, is not
  // accepted.
  return isControlsAvailable() && isOneOf(storageCardStatus(), {0, 1});
}

// Rests on the command gate alone, so it does not require isMediaAvailable() as the two that
// follow do.
bool ZVCamera::isTagoraAvailable() const { return canProcessCommandWithIdentifier(kZVCameraCommand_TagMoment); }

bool ZVCamera::isTagoraDuringPlaybackAvailable() const {
  return isMediaAvailable() && canProcessCommandWithIdentifier(kZVCameraCommand_TagoraAddVideoPlaybackMoment);
}

bool ZVCamera::isTagoraPhotoAvailable() const {
  return isMediaAvailable() && canProcessCommandWithIdentifier(kZVCameraCommand_TagoraAddPhotoMoment);
}

bool ZVCamera::isImageStabilizationEnabled() const { return storeBool(kZVCameraSetting_VideoEis, false); }
bool ZVCamera::isCadrixAudioEnabled() const { return storeBool(kZVCameraSetting_AudioCadrix, false); }
bool ZVCamera::isPhotoWideDynamicRangeEnabled() const { return storeBool(kZVCameraSetting_PhotoSingleWdr, false); }
bool ZVCamera::isPhotoHighDynamicRangeEnabled() const { return storeBool(kZVCameraSetting_PhotoSingleHdr, false); }

// Asks the output setting first and turns to the separate raw setting only if the camera has no
// output setting. An output setting that exists but stands at another option therefore means no
// raw, whatever the raw setting says.
bool ZVCamera::rawEnabled(std::string_view outputKey, std::string_view outputRawOption, std::string_view rawKey,
                          std::string_view rawOption) const {
  // Changes together with the setting below, since each setting has its own option that means raw.
  std::string_view expected = outputRawOption;
  auto setting = settingForKey(outputKey);
  if (!setting) {
    setting = settingForKey(rawKey);
    expected = rawOption;
  }
  if (!setting) return false;
  const auto option = currentOptionForSetting(setting);
  // A setting without a current option counts as raw off.
  return option && option->key() == expected;
}

bool ZVCamera::isPhotoRawEnabled() const {
  return rawEnabled(kZVCameraSetting_PhotoOutput, kZVCameraSettingOption_PhotoOutput_Raw, kZVCameraSetting_PhotoSingleRaw,
                    kZVCameraSettingOption_PhotoSingleRaw_On);
}

bool ZVCamera::isPhotoNightRawEnabled() const {
  return rawEnabled(kZVCameraSetting_PhotoOutput, kZVCameraSettingOption_PhotoOutput_Raw, kZVCameraSetting_PhotoNightRaw,
                    kZVCameraSettingOption_PhotoNightRaw_On);
}

// Shares the multi-shot output setting with isPhotoNightLapseRawEnabled(), so on cameras that have
// it both give the same answer; they differ only in the raw setting used as fallback.
bool ZVCamera::isPhotoTimeLapseRawEnabled() const {
  return rawEnabled(kZVCameraSetting_MultiShotOutput, kZVCameraSettingOption_MultiShotOutput_Raw,
                    kZVCameraSetting_MultiShotTimelapseRaw, kZVCameraSettingOption_MultiShotTimelapseRaw_On);
}

bool ZVCamera::isPhotoNightLapseRawEnabled() const {
  return rawEnabled(kZVCameraSetting_MultiShotOutput, kZVCameraSettingOption_MultiShotOutput_Raw,
                    kZVCameraSetting_MultiShotNightlapseRaw, kZVCameraSettingOption_MultiShotNightlapseRaw_On);
}

bool ZVCamera::isLocateActive() const { return storeBool(kZVCameraStatus_SystemCameraLocateActive, false); }
bool ZVCamera::isThermalMitigationActive() const {
  return storeBool(kZVCameraStatus_SystemThermalMitigationMode, false);
}
// Of the three Zipflow speed answers, this one asks whether the command is supported, the next
// whether the gate lets it through now, and the third whether the camera reports the speed as
// active.
bool ZVCamera::isZipflowSpeed1XSupported() const { return isCommandSupported(kZVCameraCommand_ZipflowSpeed1x); }
bool ZVCamera::isZipflowSpeed1XAvailable() const {
  return canProcessCommandWithIdentifier(kZVCameraCommand_ZipflowSpeed1x);
}
bool ZVCamera::isZipflowSpeed1XActive() const { return storeBool(kZVCameraStatus_SystemZipflow1xActive, false); }
bool ZVCamera::isCountdownTimerActive() const { return storeBool(kZVCameraStatus_AppCaptureDelayActive, false); }
