// Read-only answers about the camera's identity and state, from its camera info, its mode
// provider and its state store, with the defaults for what was never reported.

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

// Answers questions about the camera from three sources and never sends a command. Identity comes
// from descriptor_->info(), which may be null, so those getters test it first. Modes come from
// modeProvider_, and a missing provider gives an empty or null answer. The rest read the state
// store through valueForSettingsKey(), usually by way of the store helpers, whose fallback decides
// what a value that was never reported means. The derived answers at the end combine these, for
// example using modeGroupType() to choose which setting to look up.
constexpr uint64_t kTwinaraModel = 22;
// From this model on the identifier carries the model number.
constexpr uint64_t kFirstModelWithNumberedIdentifier = 18;
// Length of the tail of the serial number used in identifier(); a serial shorter than this gives
// no identifier.
constexpr size_t kIdentifierLength = 4;

// Status keys of the advanced manual settings at defaults, by mode group type.
std::string_view cadrixDefaultKeyForGroupType(int64_t type) {
  // An empty view means the group type has no such key, and isCadrixDefault() tests for it before
  // reading the store.
  switch (type) {
    case ZVCameraModeGroupType_Video: return kZVCameraStatus_VideoCadrixDefault;
    case ZVCameraModeGroupType_Photo: return kZVCameraStatus_PhotoCadrixDefault;
    case ZVCameraModeGroupType_MultiShot: return kZVCameraStatus_MultiShotCadrixDefault;
    default: return {};
  }
}

// Setting keys by mode group type, for use when the camera has no general Cadrix setting. Other
// types give an empty view, which isCadrixActive() takes as not active.
std::string_view cadrixSettingForGroupType(int64_t type) {
  switch (type) {
    case ZVCameraModeGroupType_Video: return kZVCameraSetting_VideoCadrix;
    case ZVCameraModeGroupType_Photo: return kZVCameraSetting_PhotoCadrix;
    case ZVCameraModeGroupType_MultiShot: return kZVCameraSetting_MultiShotCadrix;
    default: return {};
  }
}

// Narrows the view from both ends and copies only what is left; text that is all blanks gives an
// empty string.
std::string trimmed(std::string_view text) {
  // The blanks are listed by hand, so the result does not depend on the locale and negative char
  // values are harmless here.
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A hexadecimal field of the camera's clock; a field that is not hexadecimal reads as none.
std::optional<unsigned> hexField(std::string_view piece) {
  // Blanks around the digits are accepted, but a blank between digits fails the digit test below.
  const std::string text = trimmed(piece);
  // At most four digits are taken, so the value stays within 0xFFFF and cannot overflow in the
  // loop below or when it is later cast to int.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    // Stays -1 unless one of the three ranges matches, so a sign or the x of a 0x prefix rejects
    // the whole field.
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Each digit shifts the earlier ones up by one hexadecimal place: "1F" gives 1, then 1 * 16 +
    // 15 = 31.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

}  // namespace

// ---- Camera info ----------------------------------------------------------------------------

uint64_t ZVCamera::model() const {
  // Model 0 stands for a camera whose info is not there yet, so callers comparing model numbers
  // need no separate null check.
  const auto& info = descriptor_->info();
  return info ? info->model() : 0;
}

// The product table takes precedence over the name in the camera info, which serves only for
// models that the table does not know.
std::optional<std::string> ZVCamera::modelName() const {
  if (const auto name = productNameForModel(model())) return std::string(*name);
  const auto& info = descriptor_->info();
  return info ? info->modelName() : std::nullopt;
}

std::optional<std::string> ZVCamera::serialNumber() const {
  const auto& info = descriptor_->info();
  return info ? info->serialNumber() : std::nullopt;
}

std::optional<std::string> ZVCamera::macAddress() const {
  const auto& info = descriptor_->info();
  return info ? info->macAddress() : std::nullopt;
}

std::optional<ZVVersion> ZVCamera::firmwareVersion() const {
  const auto& info = descriptor_->info();
  return info ? info->version() : std::nullopt;
}

std::optional<std::string> ZVCamera::ssid() const {
  const auto& info = descriptor_->info();
  return info ? info->ssid() : std::nullopt;
}

// Without camera info one lens is assumed rather than none.
uint64_t ZVCamera::numberOfLenses() const {
  const auto& info = descriptor_->info();
  return info ? info->lensCount() : 1;
}

// Builds a short identifier from the end of the serial number, with the model number in front for
// newer models. A serial ending in 4567 gives "4567" for model 17 and "184567" for model 18. Only
// a missing serial falls back to the MAC address; one that is present but too short gives nothing.
std::optional<std::string> ZVCamera::identifier() const {
  const auto serial = serialNumber();
  if (!serial) return macAddress();
  if (serial->size() < kIdentifierLength) return std::nullopt;
  std::string last = serial->substr(serial->size() - kIdentifierLength);
  // Unknown camera info reads as model 0, which is below the limit and so takes the form without a
  // number.
  const uint64_t number = model();
  if (number < kFirstModelWithNumberedIdentifier) return last;
  return std::to_string(number) + last;
}

std::string ZVCamera::description() const {
  // Missing values are spelled out, so the text keeps all its fields whatever the camera has
  // reported.
  const auto text = [](const std::optional<std::string>& value) { return value.value_or("(null)"); };
  const auto version = firmwareVersion();
  // Room for a 64-bit address in hexadecimal with its prefix and terminator; snprintf would cut a
  // longer form short rather than write past the end.
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<ZVCamera: " + std::string(address) + ", identifier: " + text(identifier()) +
         ", version: " + (version ? version->stringValue() : std::string("(null)")) + ", modelName: " +
         text(modelName()) + ", model: " + std::to_string(model()) + ", serialNumber: " + text(serialNumber()) +
         ", macAddress: " + text(macAddress()) + ", ssid: " + text(ssid()) + ">";
}

std::optional<std::string_view> ZVCamera::productNameForModel(uint64_t model) {
  return ZVCameraModelTable::productNameForModel(model);
}

uint64_t ZVCamera::modelForModelString(std::string_view modelString) {
  return ZVCameraModelTable::modelForModelString(modelString);
}

// ---- Modes ----------------------------------------------------------------------------------

ZVCamera::ModeGroups ZVCamera::supportedModeGroups() const {
  return modeProvider_ ? modeProvider_->supportedModeGroups(*this) : ModeGroups{};
}

std::shared_ptr<ZVCameraMode> ZVCamera::mode() const {
  return modeProvider_ ? modeProvider_->cameraCurrentMode(*this) : nullptr;
}

// Reached through the current mode, so it is null when either the provider or the current mode is
// missing.
std::shared_ptr<ZVCameraModeGroup> ZVCamera::modeGroup() const {
  const auto current = mode();
  return current ? current->modeGroup() : nullptr;
}

// Only the modes of the current group; supportedModeGroups() covers the others.
ZVCamera::Modes ZVCamera::supportedModes() const {
  const auto group = modeGroup();
  return group ? group->modes() : Modes{};
}

// Gives 0 when there is no current mode; a caller that must tell that apart from a type should
// test mode() for null.
int64_t ZVCamera::modeType() const {
  const auto current = mode();
  return current ? static_cast<int64_t>(current->type()) : 0;
}

int64_t ZVCamera::modeGroupType() const {
  const auto group = modeGroup();
  return group ? static_cast<int64_t>(group->type()) : 0;
}

// ---- State store ----------------------------------------------------------------------------

bool ZVCamera::storeBool(std::string_view key, bool fallback) const {
  // The fallback applies only when the key is absent. A stored value is always converted, so a
  // reported false wins over a fallback of true.
  const auto value = valueForSettingsKey(key);
  return value ? value->toBool() : fallback;
}

int64_t ZVCamera::storeInteger(std::string_view key, int64_t fallback) const {
  const auto value = valueForSettingsKey(key);
  return value ? value->toInt64() : fallback;
}

uint64_t ZVCamera::storeUnsigned(std::string_view key, uint64_t fallback) const {
  const auto value = valueForSettingsKey(key);
  return value ? value->toUInt64() : fallback;
}

// Hands back the stored value as it is, without converting it to a number; only an absent key
// gives the fallback. Both are local to this call and can be moved out.
platform::Value ZVCamera::storeNumber(std::string_view key, platform::Value fallback) const {
  auto value = valueForSettingsKey(key);
  return value ? std::move(*value) : std::move(fallback);
}

// Like the other flags with a false fallback, this holds only once the camera has reported it.
bool ZVCamera::isOn() const { return storeBool(kZVCameraCustomStatus_PoweredOn, false); }
bool ZVCamera::isStreamingSupported() const { return storeBool(kZVCameraStatus_StreamSupported, false); }
bool ZVCamera::isRecording() const { return storeBool(kZVCameraStatus_SystemEncodingActive, false); }
bool ZVCamera::isBusy() const { return storeBool(kZVCameraStatus_SystemBusy, false); }
bool ZVCamera::isCameraHot() const { return storeBool(kZVCameraStatus_SystemHot, false); }
// -1 means never reported, which keeps it apart from a reported level of 0. isBatteryLow() counts
// both as low.
int64_t ZVCamera::batteryLevel() const { return storeInteger(kZVCameraStatus_SystemInternalBatteryLevel, -1); }
std::optional<platform::Value> ZVCamera::batteryPercentage() const {
  return valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryPercentage);
}
// -1 means never reported and falls below the limit in isWiFiSignalLow(), so an unknown signal
// counts as low.
int64_t ZVCamera::wifiSignalStrength() const { return storeInteger(kZVCameraStatus_WirelessWifiBars, -1); }
int64_t ZVCamera::orientation() const { return storeInteger(kZVCameraStatus_SystemActualOrientation, -1); }
// -1 means never reported. It differs from the 0 that isShutterAvailable() looks for, so an
// unknown card is not taken for a usable one.
int64_t ZVCamera::storageCardStatus() const { return storeInteger(kZVCameraStatus_StorageSdStatus, -1); }
int64_t ZVCamera::secondaryStorageCardStatus() const { return storeInteger(kZVCameraStatus_StorageSecSdStatus, -1); }
int64_t ZVCamera::storageCardStatusForKey(std::string_view key) const { return storeInteger(key, -1); }
// Falls back to a zero value rather than to nothing, so a caller cannot tell an unreported amount
// from a reported 0.
platform::Value ZVCamera::freeSpaceRemaining() const {
  return storeNumber(kZVCameraStatus_StorageRemainingSpace, platform::Value(int64_t{0}));
}
platform::Value ZVCamera::videoTimeRemaining() const {
  return storeNumber(kZVCameraStatus_StorageRemainingVideoTime, platform::Value(int64_t{0}));
}
platform::Value ZVCamera::photosOnCard() const {
  return storeNumber(kZVCameraStatus_StorageNumTotalPhotos, platform::Value(int64_t{0}));
}
platform::Value ZVCamera::photosRemaining() const {
  return storeNumber(kZVCameraStatus_StorageRemainingPhotos, platform::Value(int64_t{0}));
}
platform::Value ZVCamera::videosOnCard() const {
  // Two separate counters make up the total, and a counter that was never reported adds 0: 12 and
  // 3 give 15, and 12 alone gives 12.
  return platform::Value(storeUnsigned(kZVCameraStatus_StorageNumTotalVideos, 0) +
                         storeUnsigned(kZVCameraStatus_StorageNumTotalTrillowens, 0));
}
// Passed on as an optional, so a count that was never reported stays distinct from one that stands
// at 0.
std::optional<platform::Value> ZVCamera::videoRecordingElapsedTime() const {
  return valueForSettingsKey(kZVCameraStatus_VideoProgressCounter);
}
std::optional<platform::Value> ZVCamera::timelapseIntervalCountdown() const {
  return valueForSettingsKey(kZVCameraStatus_MultiShotCountDown);
}
std::optional<platform::Value> ZVCamera::tagoraTagCount() const {
  return valueForSettingsKey(kZVCameraStatus_StorageNumTagoras);
}

// Reads the camera's clock text, six hexadecimal fields each led by a percent sign, as local time.
// For example "%18%05%1F%0E%2D%0A" gives 24, 5, 31, 14, 45 and 10, which is 31 May 2024, 14:45:10.
// A missing value, a wrong number of fields or a field that is not hexadecimal gives no date.
std::optional<ZVCamera::Date> ZVCamera::currentDateTime() const {
  const auto value = valueForSettingsKey(kZVCameraStatus_SetupDateTime);
  if (!value || !value->isString()) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::string_view text = value->string();
  // Splits at every mark and keeps empty pieces, so the number of pieces is always one more than
  // the number of marks. The views point into the string held by value, which outlives them here.
  for (size_t start = 0;;) {
    const size_t mark = text.find('%', start);
    pieces.push_back(text.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start));
    if (mark == std::string_view::npos) break;
    start = mark + 1;
  }
  // Six marks give seven pieces. The first is whatever stands before the first mark; it is counted
  // but not read, hence the i + 1 below.
  if (pieces.size() != 7) return std::nullopt;
  unsigned fields[6];
  for (size_t i = 0; i < 6; ++i) {
    const auto field = hexField(pieces[i + 1]);
    if (!field) return std::nullopt;
    fields[i] = *field;
  }
  std::tm local{};
  // The field counts from 2000 and tm_year from 1900, so 0x18, which is 24, becomes 124.
  local.tm_year = static_cast<int>(fields[0]) + 2000 - 1900;
  // tm_mon counts from 0, so May arrives as 5 and is stored as 4.
  local.tm_mon = static_cast<int>(fields[1]) - 1;
  local.tm_mday = static_cast<int>(fields[2]);
  local.tm_hour = static_cast<int>(fields[3]);
  local.tm_min = static_cast<int>(fields[4]);
  local.tm_sec = static_cast<int>(fields[5]);
  // A negative value makes mktime work out daylight saving for that date; the zero from the
  // initializer would state that it is not in force.
  local.tm_isdst = -1;
  // mktime uses this device's time zone, and it carries fields that are out of range into the next
  // unit instead of refusing them: month 13 becomes January of the following year.
  const std::time_t time = std::mktime(&local);
  if (time == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(time);
}

// This and the next three fall back to true, so a camera that never reports these states is not
// held back by them. isShutterAvailable() and isControlsAvailable() rely on that for the Morvek
// and BOSS flags.
bool ZVCamera::isSystemReady() const { return storeBool(kZVCameraStatus_SystemReady, true); }
bool ZVCamera::isLinuxActive() const { return storeBool(kZVCameraStatus_SystemLinuxCoreActive, true); }
bool ZVCamera::isCameraAttachedToMorvek() const { return storeBool(kFieldMorvekSaysCameraAttached, true); }
bool ZVCamera::isBOSSReady() const { return storeBool(kFieldMorvekSaysBOSSReady, true); }
bool ZVCamera::isAnalyticsReady() const { return storeBool(kZVCameraStatus_SystemAnalyticsReady, false); }
uint64_t ZVCamera::liveStreamStatus() const { return storeUnsigned(kZVCameraCustomStatus_LiveStreamStatus, 0); }
bool ZVCamera::isLiveStreamWithEncodeSupported() const {
  return storeBool(kZVCameraCustomStatus_LiveStreamEncodeSupported, true);
}
bool ZVCamera::isLiveStreamWithEncodeEnabled() const {
  return storeBool(kZVCameraCustomStatus_LiveStreamEncodingEnabled, false);
}
int64_t ZVCamera::liveStreamErrorCode() const { return storeInteger(kZVCameraCustomStatus_LiveStreamError, 0); }
int64_t ZVCamera::liveStreamBitRate() const { return storeInteger(kZVCameraCustomStatus_LiveStreamBitRate, 0); }
platform::Value::Array ZVCamera::liveStreamSupportedResolutions() const {
  const auto value = valueForSettingsKey(kZVCameraCustomStatus_LiveStreamSupportedResolutions);
  // Returns a copy of the stored array, because value goes away with this call.
  if (value && value->isArray()) return *value->arrayPtr();
  // Used both when nothing was reported and when the stored value is not an array.
  return {platform::Value(int64_t{7}), platform::Value(int64_t{4})};
}
bool ZVCamera::isDigitalZoomWhileEncodingSupported() const {
  return storeBool(kZVCameraStatus_VideoZoomWhileEncoding, false);
}
bool ZVCamera::isDigitalZoomActive() const { return storeBool(kZVCameraStatus_SystemDigitalZoomActive, false); }

// ---- Derived --------------------------------------------------------------------------------

bool ZVCamera::hasSecondaryStorageCard() const { return model() == kTwinaraModel; }

bool ZVCamera::isLTPSupported() const { return isCommandSupported(kZVCameraCommand_Preview); }

// The general setting decides if the camera has one; otherwise the setting of the current mode
// group does. Cadrix counts as active only if that setting is enabled and its current option has a
// value other than 0.
bool ZVCamera::isCadrixActive() const {
  auto setting = settingForKey(kZVCameraSetting_GeneralCadrix);
  if (!setting) {
    const auto keyPath = cadrixSettingForGroupType(modeGroupType());
    // The current mode group has no Cadrix setting of its own, so there is nothing to look up.
    if (keyPath.empty()) return false;
    setting = settingForKey(keyPath);
  }
  if (!setting || !setting->isEnabled()) return false;
  const auto option = currentOptionForSetting(setting);
  return option && option->value() != 0;
}

bool ZVCamera::isCadrixDefault() const {
  // A status for the whole app, once reported, is final even when false; the mode group's own
  // status is read only in its absence.
  if (const auto value = valueForSettingsKey(kZVCameraStatus_AppCadrixDefault)) return value->toBool();
  const auto key = cadrixDefaultKeyForGroupType(modeGroupType());
  return !key.empty() && storeBool(key, false);
}

// 0 for the front lens and 1 for everything else, including a camera with no current lens option.
// Use lensMode() to find out whether an option is known.
int64_t ZVCamera::lens() const {
  const auto option = currentOptionForSetting(settingForKey(kZVCameraSetting_SphericalLens));
  return option && option->key() == kZVCameraSettingOption_SphericalLens_Front ? 0 : 1;
}

// Unlike lens(), keeps the unknown case apart: -1 without a current option, 0 for single and 1 for
// any other option.
int64_t ZVCamera::lensMode() const {
  const auto option = currentOptionForSetting(settingForKey(kZVCameraSetting_SphericalLensMode));
  if (!option) return -1;
  return option->key() == kZVCameraSettingOption_SphericalLensMode_Single ? 0 : 1;
}
