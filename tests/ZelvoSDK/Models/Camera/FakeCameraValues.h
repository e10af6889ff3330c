#pragma once
// A camera as the settings schema sees it: current values set by the test, settings looked up in
// a descriptor, and a preset state.

#include <map>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

class FakeCameraValues : public ZVCameraCurrentValues {
 public:
  std::optional<platform::Value> valueForSettingsKey(std::string_view key) const override {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::shared_ptr<ZVCameraSetting> settingForKey(std::string_view keyPath) const override {
    const auto owner = descriptor.lock();
    return owner ? owner->settingForKeyPath(keyPath) : nullptr;
  }
  bool isActivePresetUserDefined() const override { return presetUserDefined; }
  bool isActivePresetModified() const override { return presetModified; }
  std::vector<UserDefinedPreset> userDefinedPresets() const override { return presets; }

  std::map<std::string, platform::Value, std::less<>> values;
  std::weak_ptr<ZVCameraDescriptor> descriptor;
  bool presetUserDefined = false;
  bool presetModified = false;
  std::vector<UserDefinedPreset> presets;
};
