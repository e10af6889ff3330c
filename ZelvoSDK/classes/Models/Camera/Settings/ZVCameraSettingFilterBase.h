#pragma once
// The filter of one setting with a list of excluded numbers; the subclasses say whether the
// numbers are option values (ZVCameraSettingFilterV1) or option identifiers
// (ZVCameraSettingFilterV2). List elements match an option's number by numeric equality; an
// element given as text never matches. Immutable once built; any thread.

#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilter.h"
#include "platform/foundation/Value.h"

class ZVCameraSettingFilterBase : public ZVCameraSettingFilter {
 public:
  using Numbers = std::vector<platform::Value>;

  const std::shared_ptr<ZVCameraSetting>& setting() const { return setting_; }
  const Numbers& blackListedValues() const { return blackListedValues_; }

  std::string settingKeyPath() const override;
  const std::string& expression() const override { return expression_; }
  // The options for which isOptionBlacklisted answers true.
  std::vector<std::shared_ptr<ZVCameraSettingOption>> filteredOptions() const override;
  std::string description() const override;

  // True when the option passes the filter (its number is not listed); the name is historical and
  // filteredOptions relies on exactly this sense.
  virtual bool isOptionBlacklisted(const ZVCameraSettingOption& option) const = 0;

 protected:
  // Only the subclasses make filters: the base has no list sense of its own.
  ZVCameraSettingFilterBase(std::shared_ptr<ZVCameraSetting> setting, std::string expression, Numbers numbers);

  // Whether `number` is among the listed numbers.
  bool isListed(int64_t number) const;

  virtual const char* className() const = 0;

 private:
  std::shared_ptr<ZVCameraSetting> setting_;
  std::string expression_;
  Numbers blackListedValues_;
};
