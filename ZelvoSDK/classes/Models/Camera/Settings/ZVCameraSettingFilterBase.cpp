/*
 * Pairs a setting with a list of numbers and splits the setting's options by it. filteredOptions
 * asks the subclass's isOptionBlacklisted about each option, and the subclasses answer through
 * isListed with the number they pick from the option.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterBase.h"

#include <cstdio>
#include <limits>

ZVCameraSettingFilterBase::ZVCameraSettingFilterBase(std::shared_ptr<ZVCameraSetting> setting, std::string expression,
                                                     Numbers numbers)
    : setting_(std::move(setting)), expression_(std::move(expression)), blackListedValues_(std::move(numbers)) {}

std::string ZVCameraSettingFilterBase::settingKeyPath() const { return setting_ ? setting_->keyPath() : std::string(); }

std::vector<std::shared_ptr<ZVCameraSettingOption>> ZVCameraSettingFilterBase::filteredOptions() const {
  std::vector<std::shared_ptr<ZVCameraSettingOption>> kept;
  // A filter without a setting keeps nothing; its key path is empty too.
  if (!setting_) return kept;
  for (const auto& option : setting_->allOptions()) {
    if (isOptionBlacklisted(*option)) kept.push_back(option);
  }
  return kept;
}

bool ZVCameraSettingFilterBase::isListed(int64_t number) const {
  for (const auto& element : blackListedValues_) {
    if (!element.isNumber()) continue;
    if (element.isFloating()) {
      // Compared as doubles, so 5.0 in the list matches 5 and 5.5 matches no number.
      if (element.toDouble() == static_cast<double>(number)) return true;
    } else if (element.type() == platform::Value::Type::UInt64) {
      // The sign is tested first because the cast would turn -1 into 18446744073709551615 and
      // match that element.
      if (number >= 0 && element.toUInt64() == static_cast<uint64_t>(number)) return true;
    } else if (element.toInt64() == number) {
      return true;
    }
  }
  return false;
}

std::string ZVCameraSettingFilterBase::description() const {
  char address[96];
  std::snprintf(address, sizeof address, "<%s: %p \"", className(), static_cast<const void*>(this));
  return address + settingKeyPath() + "\":\"" + expression_ + "\">";
}
