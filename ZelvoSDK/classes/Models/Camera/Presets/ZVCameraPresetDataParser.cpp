#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetDataParser.h"

#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "ZelvoSDK/proto/vorp_notify_preset_status.pb.h"

namespace {

// The presets of the first remembered group with that identifier; none when there is no such
// group.
const ZVCameraPresetGroup::Presets* previousPresets(const ZVCameraPresetGroups& groups, uint64_t identifier) {
  for (const auto& group : groups) {
    if (group && group->identifier() == identifier) return &group->presets();
  }
  return nullptr;
}

// The converted preset merged into the remembered one with its identifier, if there is one.
std::shared_ptr<const ZVCameraPreset> merged(const ZVCameraPresetGroup::Presets* previous,
                                             std::shared_ptr<const ZVCameraPreset> converted) {
  if (!previous) return converted;
  for (const auto& preset : *previous) {
    if (preset && preset->identifier() == converted->identifier()) return preset->mergePreset(*converted);
  }
  return converted;
}

// The remembered group equal to `group`, if any: handing it out again keeps the object, so a
// store that compares objects by identity sees no change where there is none.
std::shared_ptr<const ZVCameraPresetGroup> unchangedGroup(const ZVCameraPresetGroups& previous,
                                                          const ZVCameraPresetGroup& group) {
  for (const auto& candidate : previous) {
    if (candidate && *candidate == group && candidate->canAddPreset() == group.canAddPreset()) return candidate;
  }
  return nullptr;
}

}  // namespace

std::optional<ZVCameraPresetGroups> ZVCameraPresetDataParser::presetGroupsWithData(
    platform::ByteView data, const ZVCameraSettingDictionary& cameraSettings, platform::ErrorPtr* error) {
  platform::ErrorPtr parseError;
  const auto report = ZVProtoBuf::safeParseFromData<VORP_NotifyPresetStatus>(data, &parseError);
  if (!report) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "preset report of %zu bytes dropped, presets kept: %s",
          data.size(), platform::describeError(parseError).c_str());
    if (error) *error = parseError;
    return std::nullopt;
  }
  ZVCameraPresetGroups groups;
  for (const VORP_PresetGroup& reported : report->preset_group_array()) {
    const auto identifier = static_cast<uint64_t>(reported.id());
    const ZVCameraPresetGroup::Presets* previous = previousPresets(presetGroups_, identifier);
    ZVCameraPresetGroup::Presets presets;
    for (const VORP_Preset& preset : reported.preset_array()) {
      presets.push_back(merged(previous, ZVCameraPreset::presetWithPBPreset(preset, cameraSettings)));
    }
    auto group = std::make_shared<ZVCameraPresetGroup>(identifier, std::move(presets));
    group->setCanAddPreset(reported.can_add_preset());
    auto unchanged = unchangedGroup(presetGroups_, *group);
    groups.push_back(unchanged ? std::move(unchanged) : std::move(group));
  }
  presetGroups_ = groups;
  return groups;
}
