/*
 * Resolves each filter object's blacklist to a setting and its excluded values, then makes one
 * filter per activation expression from the helper. The setting is taken from the map passed in,
 * so the settings have to be parsed before the filters, and all filters of one object refer to the
 * same setting.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONParser.h"

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONHelper.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterV1.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

std::shared_ptr<ZVCameraSetting> ZVCameraFiltersJSONParser::blacklistedSetting(
    const platform::Value* entry, const ZVCameraSettingsJSONParser::Settings& settings) {
  const auto identifier = jsonStringForKey(entry, kZVCameraDescriptionJSONSettingIdKey);
  if (!identifier) return nullptr;
  // The identifier is looked up as the document gives it, without the key map the helper applies
  // to activation ids.
  const auto found = settings.find(*identifier);
  return found != settings.end() ? found->second : nullptr;
}

std::vector<platform::Value> ZVCameraFiltersJSONParser::numbersForKey(const platform::Value* entry,
                                                                       std::string_view key) {
  auto list = jsonArrayForKey(entry, key);
  if (!list || !list->arrayPtr()) return {};
  // Copies the elements out, because the list is a local value that ends with this call.
  return *list->arrayPtr();
}

ZVCameraFiltersJSONParser::Filters ZVCameraFiltersJSONParser::filtersWithJSONObject(
    const platform::Value& document, const ZVCameraSettingsJSONParser::Settings& settings) const {
  Filters filters;
  const auto objects = jsonArrayForKey(&document, kZVCameraDescriptionJSONFiltersKey);
  for (size_t i = 0; objects && i < objects->size(); ++i) {
    const platform::Value* object = jsonObjectAt(&*objects, i);
    const platform::Value* blacklist = jsonDictionaryForKey(object, kZVCameraDescriptionJSONBlacklistKey);
    const auto setting = blacklistedSetting(blacklist, settings);
    const auto values = numbersForKey(blacklist, kZVCameraDescriptionJSONValuesKey);
    // The object is dereferenced below without a null check of its own, so that step relies on a
    // null object having given no setting here.
    if (!setting || values.empty()) continue;
    for (auto& expression : ZVCameraFiltersJSONHelper::filterExpressionsWithJSONObject(*object)) {
      filters.push_back(ZVCameraSettingFilterV1::filterWithSetting(setting, std::move(expression), values));
    }
  }
  return filters;
}
