/*
 * Converts preset messages of the camera protocol into immutable presets, and merges a later
 * report into an earlier preset. Conversion maps title, icon and mode numbers to the SDK's own and
 * marks whatever the message lacks with an unknown value or an empty optional. Merging depends on
 * those marks: they tell it which fields to take from the previous preset. Both steps build a new
 * record and leave their inputs untouched.
 */
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPreset.h"

#include <cstdio>
#include <functional>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypeMap.h"
#include "ZelvoSDK/proto/vorp_preset.pb.h"

namespace {

// The protocol's second photo and second Zipflow titles read as the first ones.
constexpr uint32_t kSecondPhotoTitle = 13;
constexpr uint32_t kSecondZipflowTitle = 16;
constexpr uint32_t kLastListedTitle = 33;
constexpr uint32_t k360TimeLapseTitle = 51;

// Protocol icons that stand for another icon of the SDK's numbering.
constexpr std::pair<int64_t, int64_t> kIconRenumbering[] = {
    {11, 0}, {12, 11}, {13, 3}, {14, 12}, {15, 5}, {16, 7}, {17, 8},
};

}  // namespace

// Title 13 becomes 3 and 16 becomes 7; other titles from 0 to 33, and 51, keep their number. The
// two renumbered titles must be tested first, since they also lie within the listed range. 34 to
// 50 and anything above 51 are unknown.
int64_t ZVCameraPreset::presetTitleId(uint32_t protoBufTitle) {
  if (protoBufTitle == kSecondPhotoTitle) return 3;
  if (protoBufTitle == kSecondZipflowTitle) return 7;
  if (protoBufTitle <= kLastListedTitle || protoBufTitle == k360TimeLapseTitle) return protoBufTitle;
  return ZVCameraPresetTitle::kUnknownIdentifier;
}

// The table is applied once, not repeatedly: 12 becomes 11 and stays 11, although 11 as a protocol
// icon becomes 0. The range check below leaves out 11 to 17 because the table has already answered
// for them.
int64_t ZVCameraPreset::presetIcon(int64_t protoBufIcon) {
  for (const auto& [protocol, icon] : kIconRenumbering) {
    if (protocol == protoBufIcon) return icon;
  }
  const bool same = (protoBufIcon >= 0 && protoBufIcon <= 10) || (protoBufIcon >= 18 && protoBufIcon <= 33) ||
                    protoBufIcon == 1000 || protoBufIcon == 1001;
  return same ? protoBufIcon : ZVCameraPresetInternal::kUnknownIcon;
}

std::vector<ZVCameraPresetSettingCaption> ZVCameraPreset::settingCaptions(
    const google::protobuf::RepeatedPtrField<VORP_PresetSetting>& settings,
    const ZVCameraSettingDictionary& cameraSettings) {
  std::vector<ZVCameraPresetSettingCaption> captions;
  for (const VORP_PresetSetting& setting : settings) {
    if (!setting.is_caption()) continue;
    // The camera's settings are keyed by the decimal text of the identifier, so setting 2 is
    // looked up as "2".
    const auto found = cameraSettings.find(std::to_string(setting.id()));
    if (found == cameraSettings.end() || !found->second) continue;
    for (const auto& option : found->second->allOptions()) {
      if (option && option->value() == setting.value()) {
        captions.emplace_back(option->key(), option->displayName());
        // One caption per setting: the first option with the reported value wins.
        break;
      }
    }
  }
  return captions;
}

std::shared_ptr<const ZVCameraPreset> ZVCameraPreset::presetWithPBPreset(
    const VORP_Preset& preset, const ZVCameraSettingDictionary& cameraSettings) {
  // The cast turns a negative title number into a very large one, which ends up as unknown.
  ZVCameraPresetTitle title(preset.has_title_id() ? presetTitleId(static_cast<uint32_t>(preset.title_id()))
                                                  : ZVCameraPresetTitle::kUnknownIdentifier,
                            preset.has_title_number() ? std::optional<int64_t>(preset.title_number()) : std::nullopt);
  const int64_t icon = preset.has_icon() ? presetIcon(preset.icon()) : ZVCameraPresetInternal::kUnknownIcon;
  const ZVCameraModeType modeType =
      preset.has_mode() ? ZVCameraModeTypeMap::modeTypeByFlatValue(preset.mode()) : ZVCameraModeType_Unknown;
  // Narrowing the identifier to 32 bits before widening it avoids sign extension: -1 becomes
  // 4294967295. The optional flags keep "reported as false" apart from "not reported", which a
  // merge needs.
  auto internal = std::make_shared<const ZVCameraPresetInternal>(
      static_cast<uint64_t>(static_cast<uint32_t>(preset.id())), std::move(title), icon, modeType,
      settingCaptions(preset.setting_array(), cameraSettings),
      preset.has_user_defined() ? std::optional<bool>(preset.user_defined()) : std::nullopt,
      preset.has_is_modified() ? std::optional<bool>(preset.is_modified()) : std::nullopt);
  return std::make_shared<const ZVCameraPreset>(std::move(internal));
}

std::shared_ptr<const ZVCameraPreset> ZVCameraPreset::mergePreset(const ZVCameraPreset& newer) const {
  const ZVCameraPresetInternal& previous = *internal_;
  const ZVCameraPresetInternal& next = *newer.internal_;
  // Captions are replaced as a whole list, never joined.
  auto merged = std::make_shared<const ZVCameraPresetInternal>(
      next.identifier(), previous.title().mergeTitle(next.title()),
      next.icon() != ZVCameraPresetInternal::kUnknownIcon ? next.icon() : previous.icon(),
      next.modeType() != ZVCameraModeType_Unknown ? next.modeType() : previous.modeType(),
      !next.settingCaptions().empty() ? next.settingCaptions() : previous.settingCaptions(),
      next.userDefined() ? next.userDefined() : previous.userDefined(),
      next.modified() ? next.modified() : previous.modified());
  return std::make_shared<const ZVCameraPreset>(std::move(merged));
}

// Flags are compared as clients read them, so an absent flag equals a reported false.
bool ZVCameraPreset::operator==(const ZVCameraPreset& other) const {
  return identifier() == other.identifier() && title() == other.title() && icon() == other.icon() &&
         modeType() == other.modeType() && settingCaptions() == other.settingCaptions() &&
         isUserDefined() == other.isUserDefined() && isModified() == other.isModified();
}

// Consistent with equality, since equal presets share an identifier; presets that differ only in
// other fields, such as the title, share a hash.
size_t ZVCameraPreset::hash() const { return std::hash<uint64_t>()(identifier()); }

std::string ZVCameraPreset::description() const {
  std::string captions;
  for (const auto& caption : settingCaptions()) {
    if (!captions.empty()) captions += "|";
    captions += caption.description();
  }
  // Only the numeric part goes through the fixed buffer, where snprintf cuts rather than overruns.
  // Title and captions have no length limit and are appended as strings.
  char head[96];
  std::snprintf(head, sizeof head,
                "<ZVCameraPreset: %p, identifier: %llu, icon: %lld, title: ", static_cast<const void*>(this),
                static_cast<unsigned long long>(identifier()), static_cast<long long>(icon()));
  return std::string(head) + title().text() + ", captions: \"" + captions +
         "\", user defined: " + (isUserDefined() ? "YES" : "NO") + ", modified: " + (isModified() ? "YES" : "NO") + ">";
}
