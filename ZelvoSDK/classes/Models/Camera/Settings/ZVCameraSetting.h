#pragma once
// One setting of a camera (resolution, frame rate, field of view …): its identifier in the camera
// description, its key path ("video/resolution"), its name, and its options, which come from an
// options provider. Whether the setting, and which of its options, are valid now follows the
// descriptor's filters and the camera's current values.
// Built while a camera description is parsed; afterwards the descriptor sets its back reference
// and the camera its display-name and options providers, before the setting is shared. Queries
// may then come from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOptionsProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsDisplayNameProvider.h"
#include "platform/foundation/Value.h"

class ZVCameraDescriptor;

class ZVCameraSetting {
 public:
  using Options = ZVCameraSettingOptionsProvider::Options;

  ZVCameraSetting(std::string identifier, std::string keyPath, std::string displayName);

  static std::shared_ptr<ZVCameraSetting> cameraSettingWithIdentifier(std::string identifier, std::string keyPath,
                                                                      std::string displayName);
  // A setting object of the description: "id" (text or number), "display_name" and "options",
  // each option with "display_name", "value" (unsigned 32 bits, default 0) and "id" (default the
  // value). The key path comes from the setting key map, the identifier itself when it has none.
  static std::shared_ptr<ZVCameraSetting> settingWithJSONObject(const platform::Value& object);

  const std::string& identifier() const { return identifier_; }
  const std::string& keyPath() const { return keyPath_; }
  // The provider's name for the key path when it gives one, else the description's.
  std::string displayName() const;

  // The options provider's answer, in order.
  Options options() const;
  Options allOptions() const { return options(); }
  // The descriptor's currently valid options for the key path; empty without a descriptor.
  Options currentlyValidOptions() const;
  // At least one currently valid option.
  bool isCurrentlyValid() const { return !currentlyValidOptions().empty(); }
  bool isEnabled() const { return isCurrentlyValid(); }

  // The first option with that key path, or with that value; none when no option has it.
  std::shared_ptr<ZVCameraSettingOption> optionWithKeyPath(std::string_view keyPath) const;
  std::shared_ptr<ZVCameraSettingOption> optionWithValue(uint64_t value) const;

  const std::shared_ptr<ZVCameraSettingsDisplayNameProvider>& settingsDisplayNameProvider() const {
    return settingsDisplayNameProvider_;
  }
  // Passed on to every option.
  void setSettingsDisplayNameProvider(std::shared_ptr<ZVCameraSettingsDisplayNameProvider> provider);
  const std::shared_ptr<ZVCameraSettingOptionsProvider>& settingOptionsProvider() const {
    return settingOptionsProvider_;
  }
  void setSettingOptionsProvider(std::shared_ptr<ZVCameraSettingOptionsProvider> provider) {
    settingOptionsProvider_ = std::move(provider);
  }
  std::shared_ptr<ZVCameraDescriptor> cameraDescriptor() const { return cameraDescriptor_.lock(); }
  void setCameraDescriptor(const std::shared_ptr<ZVCameraDescriptor>& descriptor) { cameraDescriptor_ = descriptor; }

  // Equal key paths and the same descriptor object; hash() is the key path's.
  bool isEqual(const ZVCameraSetting& other) const;
  size_t hash() const;
  // "<ZVCameraSetting: address "video/resolution">".
  std::string description() const;

 private:
  std::string identifier_;
  std::string keyPath_;
  std::weak_ptr<ZVCameraDescriptor> cameraDescriptor_;
  std::shared_ptr<ZVCameraSettingsDisplayNameProvider> settingsDisplayNameProvider_;
  std::shared_ptr<ZVCameraSettingOptionsProvider> settingOptionsProvider_;
  std::string displayName_;
};

// The settings of a camera description: setting identifier -> setting.
using ZVCameraSettingDictionary = std::map<std::string, std::shared_ptr<ZVCameraSetting>, std::less<>>;
