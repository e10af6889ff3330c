#pragma once
// One setting a preset shows as its caption: the key path of the setting option ("<setting key
// path>/<option id>") and the option's display name. Captions are equal when their keys are.
// An immutable value: any thread.

#include <cstddef>
#include <functional>
#include <string>

class ZVCameraPresetSettingCaption {
 public:
  ZVCameraPresetSettingCaption() = default;
  ZVCameraPresetSettingCaption(std::string key, std::string displayName)
      : key_(std::move(key)), displayName_(std::move(displayName)) {}

  static ZVCameraPresetSettingCaption settingCaptionWithKey(std::string key, std::string displayName) {
    return {std::move(key), std::move(displayName)};
  }

  const std::string& key() const { return key_; }
  const std::string& displayName() const { return displayName_; }

  bool operator==(const ZVCameraPresetSettingCaption& other) const { return key_ == other.key_; }
  size_t hash() const { return std::hash<std::string>()(key_); }
  // The display name.
  const std::string& description() const { return displayName_; }

 private:
  std::string key_;
  std::string displayName_;
};
