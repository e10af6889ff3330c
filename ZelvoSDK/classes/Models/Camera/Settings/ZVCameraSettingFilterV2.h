/*
 * Passes an option when its identifier is not in the list, whatever its value is. Storage,
 * matching and the walk over the options are the base class's; this class only picks the number to
 * look up.
 */
#pragma once
// A filter whose list holds the excluded option identifiers.

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterBase.h"

class ZVCameraSettingFilterV2 : public ZVCameraSettingFilterBase {
 public:
  ZVCameraSettingFilterV2(std::shared_ptr<ZVCameraSetting> setting, std::string expression, Numbers blackListedOptionIds)
      : ZVCameraSettingFilterBase(std::move(setting), std::move(expression), std::move(blackListedOptionIds)) {}

  static std::shared_ptr<ZVCameraSettingFilterV2> filterWithSetting(std::shared_ptr<ZVCameraSetting> setting,
                                                                   std::string expression, Numbers blackListedOptionIds) {
    return std::make_shared<ZVCameraSettingFilterV2>(std::move(setting), std::move(expression), std::move(blackListedOptionIds));
  }

  // With 7 listed, an option of identifier 7 and value 4 is dropped, while one of identifier 4 and
  // value 7 is kept.
  bool isOptionBlacklisted(const ZVCameraSettingOption& option) const override { return !isListed(option.identifier()); }

 protected:
  const char* className() const override { return "ZVCameraSettingFilterV2"; }
};
