#pragma once
// The client's source of localized names for settings and their options, installed through the
// camera. Either answer may be none, and the name from the camera description is used instead.
// Called on whatever thread asks a setting or option for its display name.

#include <optional>
#include <string>
#include <string_view>

class ZVCameraSettingsDisplayNameProvider {
 public:
  virtual ~ZVCameraSettingsDisplayNameProvider() = default;

  // A setting's key path ("video/resolution").
  virtual std::optional<std::string> displayNameForSettingKey(std::string_view settingKey) const = 0;
  // An option's key path ("video/resolution/12").
  virtual std::optional<std::string> displayNameForSettingOptionKey(std::string_view optionKey) const = 0;
};
