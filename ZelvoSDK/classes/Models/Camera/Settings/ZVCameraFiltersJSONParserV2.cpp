/*
 * Does the base parser's walk with one more level: objects, then the blacklist entries of each,
 * then the activation expressions. The base class's helpers read the setting and both lists of an
 * entry, and the list that is filled decides which filter class is made.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONParserV2.h"

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONHelper.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterV1.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterV2.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraFiltersJSONParser::Filters ZVCameraFiltersJSONParserV2::filtersWithJSONObject(
    const platform::Value& document, const ZVCameraSettingsJSONParser::Settings& settings) const {
  Filters filters;
  const auto objects = jsonArrayForKey(&document, kZVCameraDescriptionJSONFiltersKey);
  for (size_t i = 0; objects && i < objects->size(); ++i) {
    const platform::Value* object = jsonObjectAt(&*objects, i);
    const auto entries = jsonArrayForKey(object, kZVCameraDescriptionJSONBlacklistKey);
    for (size_t e = 0; entries && e < entries->size(); ++e) {
      const platform::Value* entry = jsonObjectAt(&*entries, e);
      const auto setting = blacklistedSetting(entry, settings);
      const auto values = numbersForKey(entry, kZVCameraDescriptionJSONValuesKey);
      const auto optionIds = numbersForKey(entry, kZVCameraDescriptionJSONOptionIdsKey);
      // A missing list counts as empty, so an entry needs its setting and at least one filled
      // list.
      if (!setting || (values.empty() && optionIds.empty())) continue;
      // Expanded again for every entry, because the expressions are moved into the filters. Two
      // usable entries under three expressions give six filters.
      for (auto& expression : ZVCameraFiltersJSONHelper::filterExpressionsWithJSONObject(*object)) {
        // Chosen per entry, so one object can give filters of both classes.
        if (!values.empty()) {
          filters.push_back(ZVCameraSettingFilterV1::filterWithSetting(setting, std::move(expression), values));
        } else {
          filters.push_back(ZVCameraSettingFilterV2::filterWithSetting(setting, std::move(expression), optionIds));
        }
      }
    }
  }
  return filters;
}
