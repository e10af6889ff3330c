#pragma once
// One value a camera setting accepts: the value the camera uses, the option's identifier (the
// value unless the description gives one), and its key path, the setting's key path and the
// identifier ("video/resolution/12"). Options have no equality of their own: two options are the
// same only when they are the same object.
// Built while a camera description is parsed; only the display-name provider changes later.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsDisplayNameProvider.h"

class ZVCameraSettingOption {
 public:
  ZVCameraSettingOption(std::string displayName, int64_t value, std::string_view settingKeyPath, int64_t identifier);

  static std::shared_ptr<ZVCameraSettingOption> cameraSettingOptionWithDisplayName(std::string displayName,
                                                                                   int64_t value,
                                                                                   std::string_view settingKeyPath,
                                                                                   int64_t identifier);

  int64_t value() const { return value_; }
  int64_t identifier() const { return identifier_; }
  const std::string& keyPath() const { return keyPath_; }
  const std::string& key() const { return keyPath_; }
  // The provider's name for the key path when it gives one, else the description's.
  std::string displayName() const;

  const std::shared_ptr<ZVCameraSettingsDisplayNameProvider>& settingsDisplayNameProvider() const {
    return settingsDisplayNameProvider_;
  }
  void setSettingsDisplayNameProvider(std::shared_ptr<ZVCameraSettingsDisplayNameProvider> provider) {
    settingsDisplayNameProvider_ = std::move(provider);
  }

  // "<ZVCameraSettingOption: address displayName: name, value: 12>".
  std::string description() const;

 private:
  std::shared_ptr<ZVCameraSettingsDisplayNameProvider> settingsDisplayNameProvider_;
  int64_t value_;
  int64_t identifier_;
  std::string keyPath_;
  std::string displayName_;
};
