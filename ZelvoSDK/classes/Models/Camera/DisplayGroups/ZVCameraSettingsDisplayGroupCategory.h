#pragma once
// A purpose that picks and orders display groups (the general settings, the mode settings, preset
// creation): its key and the keys of its groups in presentation order. Immutable; any thread.

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kZVCameraSettingsDisplayGroupCategory_General = "ZVCAMERA_CATEGORY_GENERAL";
inline constexpr std::string_view kZVCameraSettingsDisplayGroupCategory_Mode = "ZVCAMERA_CATEGORY_MODE";
inline constexpr std::string_view kZVCameraSettingsDisplayGroupCategory_PresetCreation =
    "ZVCAMERA_CATEGORY_PRESET_CREATION";

class ZVCameraSettingsDisplayGroupCategory {
 public:
  ZVCameraSettingsDisplayGroupCategory(std::string key, std::vector<std::string> displayGroupKeys)
      : key_(std::move(key)), displayGroupKeys_(std::move(displayGroupKeys)) {}

  const std::string& key() const { return key_; }
  const std::vector<std::string>& displayGroupKeys() const { return displayGroupKeys_; }

  // "<ZVCameraSettingsDisplayGroupCategory: address "key" (group, group)>".
  std::string description() const;

 private:
  std::string key_;
  std::vector<std::string> displayGroupKeys_;
};
