#pragma once
// Reads the filters of a camera description before schema 5: each "filters" object's "blacklist"
// names one setting and the option values it excludes, and gives one ZVCameraSettingFilterV1 per
// activation expression. An object whose setting is unknown or whose value list is empty adds
// nothing. ZVCameraFiltersJSONParserV2 reads the later schema. Stateless; any thread.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilter.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParser.h"
#include "platform/foundation/Value.h"

class ZVCameraFiltersJSONParser {
 public:
  using Filters = std::vector<std::shared_ptr<ZVCameraSettingFilter>>;

  virtual ~ZVCameraFiltersJSONParser() = default;

  // In the order of objects, entries and expressions.
  virtual Filters filtersWithJSONObject(const platform::Value& document,
                                        const ZVCameraSettingsJSONParser::Settings& settings) const;

 protected:
  // The setting stored under the entry's "setting_id"; none when there is none.
  static std::shared_ptr<ZVCameraSetting> blacklistedSetting(const platform::Value* entry,
                                                             const ZVCameraSettingsJSONParser::Settings& settings);
  // The entry's list under `key`, empty when it has none.
  static std::vector<platform::Value> numbersForKey(const platform::Value* entry, std::string_view key);
};
