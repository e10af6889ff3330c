/*
 * Turns each entry of the document's mode array into a group and fills it before handing it on.
 * The group is created first because a grouped mode gets its type from the group's type and its
 * own value. The settings are then walked in document order, the segment of each choosing the
 * factory for its options. Last, a setup or playback group that still lacks its own mode is
 * completed.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV1.h"

#include <string>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

using ModeFactory = std::shared_ptr<ZVCameraMode> (*)(uint64_t, std::string, const std::shared_ptr<ZVCameraModeGroup>&);

// Gives the overload that derives the type from the group a name of its own, with the signature of
// ModeFactory.
std::shared_ptr<ZVCameraMode> groupedMode(uint64_t value, std::string name,
                                          const std::shared_ptr<ZVCameraModeGroup>& group) {
  return ZVCameraMode::cameraModeWithValue(value, std::move(name), group);
}

// Appends one mode per option, in document order; without an options array nothing is added. The
// factory only makes the mode refer to the group, and addMode puts it in the list.
void addModes(const platform::Value* setting, const std::shared_ptr<ZVCameraModeGroup>& group, ModeFactory make) {
  const auto options = jsonArrayForKey(setting, kZVCameraDescriptionJSONOptionsKey);
  for (size_t i = 0; options && i < options->size(); ++i) {
    const platform::Value* option = jsonObjectAt(&*options, i);
    group->addMode(make(jsonUInt32ForKey(option, kZVCameraDescriptionJSONValueKey),
                        jsonStringForKey(option, kZVCameraDescriptionJSONDisplayNameKey).value_or(""), group));
  }
}

// A setup or playback group without a mode of its own type gets one: value 0, named like the group.
void addMissingOwnMode(const std::shared_ptr<ZVCameraModeGroup>& group) {
  // The segment is optional; an absent one equals neither key, so such a group is left alone.
  const auto& segment = group->pathSegment();
  const bool setup = segment == kZVCameraDescriptionJSONSetupKey;
  const bool playback = segment == kZVCameraDescriptionJSONPlaybackKey;
  if (!setup && !playback) return;
  if (group->modeWithType(setup ? ZVCameraModeType_Settings : ZVCameraModeType_Playback)) return;
  group->addMode(ZVCameraMode::cameraModeWithValue(0, group->displayName(), group));
}

}  // namespace

ZVCameraModeGroupsJSONParser::ModeGroups ZVCameraModeGroupsJSONParserV1::modeGroupsWithJSONObject(
    const platform::Value& document, const Modes* /*modes*/) const {
  ModeGroups groups;
  const auto entries = jsonArrayForKey(&document, kZVCameraDescriptionJSONModesKey);
  for (size_t i = 0; entries && i < entries->size(); ++i) {
    const platform::Value* entry = jsonObjectAt(&*entries, i);
    auto group = ZVCameraModeGroup::cameraModeGroupWithValue(
        jsonUInt32ForKey(entry, kZVCameraDescriptionJSONValueKey),
        jsonStringForKey(entry, kZVCameraDescriptionJSONDisplayNameKey).value_or(""),
        jsonStringForKey(entry, kZVCameraDescriptionJSONPathSegmentKey));
    const auto settings = jsonArrayForKey(entry, kZVCameraDescriptionJSONSettingsKey);
    for (size_t j = 0; settings && j < settings->size(); ++j) {
      const platform::Value* setting = jsonObjectAt(&*settings, j);
      const auto segment = jsonStringForKey(setting, kZVCameraDescriptionJSONPathSegmentKey);
      // Settings with another segment, or none, are skipped. A group with both kinds gets the
      // modes of both, in the order of its settings.
      if (segment == kZVCameraDescriptionJSONDefaultSubModeKey) {
        addModes(setting, group, groupedMode);
      } else if (segment == kZVCameraDescriptionJSONDefaultLegacyModeKey) {
        addModes(setting, group, ZVCameraMode::cameraLegacyModeWithValue);
      }
    }
    // Has to follow the settings loop: run earlier, it would find no modes yet and add one that an
    // option may describe as well.
    addMissingOwnMode(group);
    groups.push_back(std::move(group));
  }
  return groups;
}
