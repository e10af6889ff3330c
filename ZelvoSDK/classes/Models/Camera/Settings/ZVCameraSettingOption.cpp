/*
 * Builds an option whose key path is joined once, at construction, and answers its display name
 * anew on each call, so a provider installed later takes effect without rebuilding the option.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"

#include <cstdio>

// The path ends in the identifier, not the value, so options that share a value but differ in
// identifier keep distinct paths.
ZVCameraSettingOption::ZVCameraSettingOption(std::string displayName, int64_t value, std::string_view settingKeyPath,
                                             int64_t identifier)
    : value_(value),
      identifier_(identifier),
      keyPath_(std::string(settingKeyPath) + "/" + std::to_string(identifier)),
      displayName_(std::move(displayName)) {}

std::shared_ptr<ZVCameraSettingOption> ZVCameraSettingOption::cameraSettingOptionWithDisplayName(
    std::string displayName, int64_t value, std::string_view settingKeyPath, int64_t identifier) {
  return std::make_shared<ZVCameraSettingOption>(std::move(displayName), value, settingKeyPath, identifier);
}

std::string ZVCameraSettingOption::displayName() const {
  if (settingsDisplayNameProvider_) {
    if (auto name = settingsDisplayNameProvider_->displayNameForSettingOptionKey(keyPath_)) return *name;
  }
  return displayName_;
}

std::string ZVCameraSettingOption::description() const {
  char address[64];
  // Only the fixed prefix and the pointer go through the bounded buffer; the name can have any
  // length and is appended as a string.
  std::snprintf(address, sizeof address, "<ZVCameraSettingOption: %p displayName: ", static_cast<const void*>(this));
  // The value as the camera's unsigned number, as it is shown everywhere else.
  return address + displayName() + ", value: " + std::to_string(static_cast<uint64_t>(value_)) + ">";
}
