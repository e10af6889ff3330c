/*
 * Indexes the given modes by flat value, then builds each group and adds the modes its value list
 * names, in the order of that list. The modes are shared, not copied: addMode sets their group, so
 * parsing changes the objects behind the const pointer.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV2.h"

#include <map>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraModeGroupsJSONParser::ModeGroups ZVCameraModeGroupsJSONParserV2::modeGroupsWithJSONObject(
    const platform::Value& document, const Modes* modes) const {
  std::map<uint64_t, std::shared_ptr<ZVCameraMode>> modesByValue;
  for (const auto& mode : modes != nullptr ? *modes : Modes{}) {
    // If two modes have the same value, the later one is kept. Without modes the index stays
    // empty, and so does each group.
    if (mode) modesByValue[mode->value()] = mode;
  }
  ModeGroups groups;
  const auto entries = jsonArrayForKey(&document, kZVCameraDescriptionJSONUIModeGroupsKey);
  for (size_t i = 0; entries && i < entries->size(); ++i) {
    const platform::Value* entry = jsonObjectAt(&*entries, i);
    auto group = ZVCameraModeGroup::cameraModeGroupWithValue(
        jsonUInt32ForKey(entry, kZVCameraDescriptionJSONIdKey),
        jsonStringForKey(entry, kZVCameraDescriptionJSONDisplayNameKey).value_or(""));
    const auto values = jsonArrayForKey(entry, kZVCameraDescriptionJSONModesKey);
    for (size_t j = 0; values && j < values->size(); ++j) {
      const platform::Value* value = jsonObjectAt(&*values, j);
      // A negative number names no mode; it must not saturate onto mode 0.
      if (value == nullptr || !value->isNumber() || value->toDouble() < 0) continue;
      const auto found = modesByValue.find(value->toUInt64());
      // With modes 12 and 15, the list 15, 99, 12 gives the group 15 and then 12.
      if (found != modesByValue.end()) group->addMode(found->second);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}
