#pragma once
// A restriction of one setting's options while other settings or statuses have given values. The
// expression says when it applies: conditions joined by "&&", each a key (a setting key path or a
// status key), "==" and an integer ("video/resolution==1&&status/system/busy==0").

#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"

class ZVCameraSettingFilter {
 public:
  virtual ~ZVCameraSettingFilter() = default;

  virtual std::string settingKeyPath() const = 0;
  virtual const std::string& expression() const = 0;
  // The setting's options the filter leaves allowed while it applies, in the setting's order.
  virtual std::vector<std::shared_ptr<ZVCameraSettingOption>> filteredOptions() const = 0;
  // "<class: address "setting key path":"expression">".
  virtual std::string description() const = 0;
};
