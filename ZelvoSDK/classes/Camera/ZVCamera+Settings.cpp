// Settings: the schema's settings, their current options, changing them, display names and
// display groups.

#include <initializer_list>

#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// Cameras whose settings keep the names of their own description.
constexpr uint64_t kModelsWithFixedSettingNames[] = {1, 2, 3, 4, 10, 11, 14, 15, 17};

}  // namespace

// Gives null for a key path the descriptor does not know, which isSettingSupported reads as
// unsupported.
std::shared_ptr<ZVCameraSetting> ZVCamera::settingForKey(std::string_view keyPath) const {
  return descriptor_->settingForKeyPath(keyPath);
}

// A null setting or option is passed on as an absent value and not dereferenced. Should create
// return no command, processCommand answers the completion with an invalid-request error.
void ZVCamera::setOption(const std::shared_ptr<ZVCameraSettingOption>& option,
                         const std::shared_ptr<ZVCameraSetting>& setting, ErrorCompletion completion) {
  auto command = ZVSettingCommand::create(setting ? std::optional<std::string>(setting->identifier()) : std::nullopt,
                                          option ? std::optional<int64_t>(option->value()) : std::nullopt);
  send(std::move(command), std::move(completion));
}

// Reads the stored value under the setting's key path and looks up the option that has it. With
// nothing stored it looks up 0, so a result for option 0 does not prove that the camera reported
// 0.
std::shared_ptr<ZVCameraSettingOption> ZVCamera::currentOptionForSetting(
    const std::shared_ptr<ZVCameraSetting>& setting) const {
  if (!setting) return nullptr;
  const auto value = valueForSettingsKey(setting->keyPath());
  return setting->optionWithValue(value ? value->toUInt64() : 0);
}

// Refuses the listed models before touching a setting, so a refusal leaves the names as they were.
// A caller may pass no error pointer.
bool ZVCamera::setSettingsDisplayNameProvider(const std::shared_ptr<ZVCameraSettingsDisplayNameProvider>& provider,
                                              platform::ErrorPtr* error) {
  const uint64_t number = model();
  for (uint64_t fixed : kModelsWithFixedSettingNames) {
    if (fixed != number) continue;
    if (error) {
      *error = ZVSDKError::unsupportedErrorWithMessage("Can't set setting display name provider on camera " +
                                                       std::to_string(number));
    }
    return false;
  }
  // One provider object is shared by the settings of this descriptor.
  for (const auto& [identifier, setting] : descriptor_->settings()) {
    if (setting) setting->setSettingsDisplayNameProvider(provider);
  }
  // Clears an error left over from an earlier call, so that the pointer agrees with the returned
  // true.
  if (error) *error = nullptr;
  return true;
}

ZVCameraDescriptor::Groups ZVCamera::settingsDisplayGroups() const { return descriptor_->settingsDisplayGroups(); }

ZVCameraDescriptor::Groups ZVCamera::modeSettingsDisplayGroups() const {
  return descriptor_->settingsDisplayGroupsByCategory(kZVCameraSettingsDisplayGroupCategory_Mode);
}

ZVCameraDescriptor::Groups ZVCamera::generalSettingsDisplayGroups() const {
  return descriptor_->settingsDisplayGroupsByCategory(kZVCameraSettingsDisplayGroupCategory_General);
}
