#pragma once
// What the settings schema's tests share: a camera as the schema sees it (current values set by
// the test, settings looked up in a descriptor, a preset state) and the values of options.

#include <map>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

// The options' values, in order.
inline std::vector<int64_t> valuesOf(const ZVCameraSetting::Options& options) {
  std::vector<int64_t> values;
  for (const auto& option : options) values.push_back(option->value());
  return values;
}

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
  std::optional<std::vector<uint64_t>> supportedPresetGroupIdentifiers() const override { return presetGroups; }

  std::map<std::string, platform::Value, std::less<>> values;
  std::weak_ptr<ZVCameraDescriptor> descriptor;
  bool presetUserDefined = false;
  bool presetModified = false;
  std::vector<UserDefinedPreset> presets;
  std::optional<std::vector<uint64_t>> presetGroups;
};
