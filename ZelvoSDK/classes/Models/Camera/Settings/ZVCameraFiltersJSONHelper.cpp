/*
 * Expands a filter's activation list into "&&" expressions by growing a cross product. Each
 * activation is turned into a group of "key==value" conditions, its id translated through the
 * status or setting key map, and buildExpressions then multiplies the expressions so far by that
 * group.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONHelper.h"

#include <optional>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraDescriptorStatusKeyMap.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeyMap.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

template <class Table>
std::string mapped(const Table& table, const std::string& identifier) {
  const auto found = table.find(identifier);
  return found != table.end() ? std::string(found->second) : identifier;
}

}  // namespace

std::vector<std::string> ZVCameraFiltersJSONHelper::filterExpressionsWithJSONObject(const platform::Value& filter) {
  // The seed is one empty expression, not an empty list, because a product with an empty list
  // would stay empty. buildExpressions adds no "&&" after it.
  std::vector<std::string> expressions{std::string()};
  const auto activations = jsonArrayForKey(&filter, kZVCameraDescriptionJSONActivatedByKey);
  for (size_t i = 0; activations && i < activations->size(); ++i) {
    const platform::Value* activation = jsonObjectAt(&*activations, i);
    std::optional<std::string> key;
    std::optional<platform::Value> values;
    if (const auto status = jsonStringForKey(activation, kZVCameraDescriptionJSONStatusIdKey)) {
      key = mapped(ZVCameraDescriptorStatusKeyMap::statusKeys(), *status);
      values = jsonArrayForKey(activation, kZVCameraDescriptionJSONValuesKey);
    }
    // Runs after the status branch and overwrites its key and values, so the setting id wins when
    // an activation has both.
    if (const auto setting = jsonStringForKey(activation, kZVCameraDescriptionJSONSettingIdKey)) {
      key = mapped(ZVCameraSettingKeyMap::settingKeys(), *setting);
      values = jsonArrayForKey(activation, kZVCameraDescriptionJSONValuesKey);
      if (!values) {
        // A single setting value is wrapped in a one-element list so that the loop below handles
        // both forms.
        values = platform::Value::array({jsonUInt32ForKey(activation, kZVCameraDescriptionJSONSettingValueKey)});
      }
    }
    if (!key) continue;
    std::vector<std::string> group;
    for (size_t v = 0; values && v < values->size(); ++v) {
      group.push_back(*key + "==" + jsonStringAt(&*values, v).value_or(""));
    }
    // Checked before anything is built, so an oversized product is never allocated: 32 expressions
    // times 32 conditions is 1024 and passes, 1024 times 2 gives up on the whole filter. An empty
    // group makes the product 0, which passes and leaves no expressions.
    if (expressions.size() * group.size() > kMaximumExpressions) return {};
    expressions = buildExpressions(expressions, group);
  }
  return expressions;
}

std::vector<std::string> ZVCameraFiltersJSONHelper::buildExpressions(const std::vector<std::string>& expressions,
                                                                     const std::vector<std::string>& condition) {
  std::vector<std::string> built;
  built.reserve(expressions.size() * condition.size());
  for (const auto& expression : expressions) {
    for (const auto& part : condition) built.push_back(expression.empty() ? part : expression + "&&" + part);
  }
  return built;
}
