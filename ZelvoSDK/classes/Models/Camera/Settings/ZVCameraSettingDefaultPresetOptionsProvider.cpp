/*
 * Joins a fixed snapshot of the described options with one option per user preset, asking the
 * camera for its presets on every call. The last answer is kept in options_ and searched by value,
 * so a preset that is still there gets the same option object again.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingDefaultPresetOptionsProvider.h"

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"

ZVCameraSettingDefaultPresetOptionsProvider::ZVCameraSettingDefaultPresetOptionsProvider(
    const std::shared_ptr<ZVCameraCurrentValues>& camera)
    : camera_(camera) {
  if (!camera) return;
  if (const auto setting = camera->settingForKey(kZVCameraSetting_SetupDefaultPreset)) {
    // Has to happen before this provider is installed on the setting; afterwards allOptions()
    // would ask this provider itself.
    defaultOptions_ = setting->allOptions();
  }
}

ZVCameraSettingOptionsProvider::Options ZVCameraSettingDefaultPresetOptionsProvider::optionsForSetting(
    const ZVCameraSetting& setting) {
  if (setting.keyPath() != kZVCameraSetting_SetupDefaultPreset) return {};
  const auto camera = camera_.lock();
  // Asked before the mutex is taken, so no camera code runs under it. Once the camera is gone,
  // just the default options remain.
  const auto presets = camera ? camera->userDefinedPresets() : std::vector<ZVCameraCurrentValues::UserDefinedPreset>{};
  const std::string userDefinedKeyPath = std::string(kZVCameraSetting_SetupDefaultPreset) + "/user_defined";

  std::lock_guard lock(mutex_);
  Options options = defaultOptions_;
  for (const auto& preset : presets) {
    std::shared_ptr<ZVCameraSettingOption> option;
    for (const auto& previous : options_) {
      if (previous->value() == preset.identifier) {
        option = previous;
        break;
      }
    }
    if (!option) {
      option = ZVCameraSettingOption::cameraSettingOptionWithDisplayName(preset.title, preset.identifier,
                                                                         userDefinedKeyPath, preset.identifier);
    }
    options.push_back(std::move(option));
  }
  // Replaces the previous answer instead of adding to it.
  options_ = options;
  return options;
}
