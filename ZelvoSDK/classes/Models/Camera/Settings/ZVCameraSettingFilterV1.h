/*
 * Passes an option when its value is not in the list, whatever its identifier is. The base class
 * stores the list and does the matching, and its filteredOptions calls isOptionBlacklisted here
 * for each option.
 */
#pragma once
// A filter whose list holds the excluded option values.

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterBase.h"

class ZVCameraSettingFilterV1 : public ZVCameraSettingFilterBase {
 public:
  ZVCameraSettingFilterV1(std::shared_ptr<ZVCameraSetting> setting, std::string expression, Numbers blackListedOptionValues)
      : ZVCameraSettingFilterBase(std::move(setting), std::move(expression), std::move(blackListedOptionValues)) {}

  static std::shared_ptr<ZVCameraSettingFilterV1> filterWithSetting(std::shared_ptr<ZVCameraSetting> setting,
                                                                   std::string expression, Numbers blackListedOptionValues) {
    return std::make_shared<ZVCameraSettingFilterV1>(std::move(setting), std::move(expression), std::move(blackListedOptionValues));
  }

  // With 4 and 9 listed, an option of value 4 answers false and is dropped, one of value 5 answers
  // true and is kept.
  bool isOptionBlacklisted(const ZVCameraSettingOption& option) const override { return !isListed(option.value()); }

 protected:
  const char* className() const override { return "ZVCameraSettingFilterV1"; }
};
