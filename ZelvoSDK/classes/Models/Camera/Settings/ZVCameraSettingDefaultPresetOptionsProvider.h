#pragma once
// The options of the default-preset setting ("setup/default_preset"): the options the camera
// description gave it, then one option per preset the user made (key path
// "setup/default_preset/user_defined/<preset id>"). An option made for a preset is kept and
// answered again, with its first title, for as long as the provider lives. Any other setting has
// no options here. The camera installs it when it is created.
// Thread-safe: the answer cache is guarded by a mutex.

#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOptionsProvider.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"

class ZVCameraSettingDefaultPresetOptionsProvider : public ZVCameraSettingOptionsProvider {
 public:
  // Takes the default-preset setting's options as they are now.
  explicit ZVCameraSettingDefaultPresetOptionsProvider(const std::shared_ptr<ZVCameraCurrentValues>& camera);

  const Options& defaultOptions() const { return defaultOptions_; }
  Options optionsForSetting(const ZVCameraSetting& setting) override;

 private:
  std::weak_ptr<ZVCameraCurrentValues> camera_;
  Options defaultOptions_;
  std::mutex mutex_;
  Options options_;
};
