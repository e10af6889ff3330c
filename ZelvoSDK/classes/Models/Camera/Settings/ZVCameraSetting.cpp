/*
 * Builds a setting from its JSON object and answers queries by asking others: the options provider
 * for options, the name provider before the stored name, and the weakly held descriptor for what
 * is valid now. No answer is cached here, so replacing a provider shows in the next query. Set the
 * options provider before the name provider, since the name provider is handed just to the options
 * that exist at that moment.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"

#include <cstdio>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOptionsDefaultProvider.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeyMap.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraSetting::ZVCameraSetting(std::string identifier, std::string keyPath, std::string displayName)
    : identifier_(std::move(identifier)), keyPath_(std::move(keyPath)), displayName_(std::move(displayName)) {}

std::shared_ptr<ZVCameraSetting> ZVCameraSetting::cameraSettingWithIdentifier(std::string identifier,
                                                                              std::string keyPath,
                                                                              std::string displayName) {
  return std::make_shared<ZVCameraSetting>(std::move(identifier), std::move(keyPath), std::move(displayName));
}

std::shared_ptr<ZVCameraSetting> ZVCameraSetting::settingWithJSONObject(const platform::Value& object) {
  std::string identifier = jsonStringForKey(&object, kZVCameraDescriptionJSONIdKey).value_or("");
  const auto& keys = ZVCameraSettingKeyMap::settingKeys();
  const auto mapped = keys.find(identifier);
  // The fallback copies the identifier, which is still needed: the next statement moves it into
  // the setting.
  std::string keyPath = mapped != keys.end() ? std::string(mapped->second) : identifier;
  auto setting = cameraSettingWithIdentifier(std::move(identifier), std::move(keyPath),
                                             jsonStringForKey(&object, kZVCameraDescriptionJSONDisplayNameKey).value_or(""));

  Options options;
  const auto entries = jsonArrayForKey(&object, kZVCameraDescriptionJSONOptionsKey);
  for (size_t i = 0; entries && i < entries->size(); ++i) {
    const platform::Value* entry = jsonObjectAt(&*entries, i);
    // Read before the option's id because it stands in for a missing one: {"value": 4} gives value
    // 4 and identifier 4, while {"value": 4, "id": 9} gives identifier 9.
    const int64_t value = jsonUInt32ForKey(entry, kZVCameraDescriptionJSONValueKey);
    const auto identifierNumber = jsonNumberForKey(entry, kZVCameraDescriptionJSONIdKey);
    options.push_back(ZVCameraSettingOption::cameraSettingOptionWithDisplayName(
        jsonStringForKey(entry, kZVCameraDescriptionJSONDisplayNameKey).value_or(""), value, setting->keyPath(),
        identifierNumber ? identifierNumber->toInt64() : value));
  }
  // Attached once the list is complete, as the list is moved into the provider. Until this call
  // the setting has no options.
  setting->setSettingOptionsProvider(std::make_shared<ZVCameraSettingOptionsDefaultProvider>(std::move(options)));
  return setting;
}

std::string ZVCameraSetting::displayName() const {
  if (settingsDisplayNameProvider_) {
    // A provider may have no name for this key path; the empty answer then falls through to the
    // stored name.
    if (auto name = settingsDisplayNameProvider_->displayNameForSettingKey(keyPath_)) return *name;
  }
  return displayName_;
}

ZVCameraSetting::Options ZVCameraSetting::options() const {
  return settingOptionsProvider_ ? settingOptionsProvider_->optionsForSetting(*this) : Options{};
}

ZVCameraSetting::Options ZVCameraSetting::currentlyValidOptions() const {
  // The lock keeps the descriptor alive until the call returns, even if its last other owner lets
  // go meanwhile.
  const auto descriptor = cameraDescriptor_.lock();
  if (!descriptor) return {};
  // No answer from the descriptor is treated like an empty list, so isCurrentlyValid() is false in
  // both cases.
  return descriptor->currentlyValidOptionsForSettingWithKeyPath(keyPath_).value_or(Options{});
}

std::shared_ptr<ZVCameraSettingOption> ZVCameraSetting::optionWithKeyPath(std::string_view keyPath) const {
  for (const auto& option : options()) {
    if (option->keyPath() == keyPath) return option;
  }
  return nullptr;
}

std::shared_ptr<ZVCameraSettingOption> ZVCameraSetting::optionWithValue(uint64_t value) const {
  for (const auto& option : options()) {
    // Both sides are compared as unsigned 64-bit numbers, so a stored -1 would be found by
    // 18446744073709551615.
    if (static_cast<uint64_t>(option->value()) == value) return option;
  }
  return nullptr;
}

void ZVCameraSetting::setSettingsDisplayNameProvider(std::shared_ptr<ZVCameraSettingsDisplayNameProvider> provider) {
  // Copied rather than moved, because the loop still hands the same provider to each option.
  settingsDisplayNameProvider_ = provider;
  for (const auto& option : allOptions()) option->setSettingsDisplayNameProvider(provider);
}

bool ZVCameraSetting::isEqual(const ZVCameraSetting& other) const {
  // Neither reference ordering before the other means both share one owner. This needs no lock and
  // still tells descriptors apart after they are gone, when lock() would give null for both. Two
  // settings that never had a descriptor also match here.
  return keyPath_ == other.keyPath_ && !cameraDescriptor_.owner_before(other.cameraDescriptor_) &&
         !other.cameraDescriptor_.owner_before(cameraDescriptor_);
}

// Leaves the descriptor out, which keeps equal settings on equal hashes; the same key path under
// two descriptors merely collides.
size_t ZVCameraSetting::hash() const { return std::hash<std::string>{}(keyPath_); }

std::string ZVCameraSetting::description() const {
  char address[48];
  std::snprintf(address, sizeof address, "<ZVCameraSetting: %p \"", static_cast<const void*>(this));
  // The key path is appended outside the buffer, so its length can't cut the text short.
  return address + keyPath_ + "\">";
}
