/*
 * Shared steps for the concrete mode providers: filtering the group list for clients, reading the
 * current mode out of the stored status, and sending a mode command. The current mode comes from
 * two status values, group and mode, which are looked up in the caller's list of groups. Nothing
 * is cached between calls, so an answer follows the store as it stands at that moment.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"

#include <algorithm>
#include <string_view>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

constexpr std::string_view kHiddenPathSegments[] = {kZVCameraDescriptionJSONAudioKey, kZVCameraDescriptionJSONSetupKey,
                                                    kZVCameraDescriptionJSONPlaybackKey,
                                                    kZVCameraDescriptionJSONBroadcastKey};

// Goes by the path segment, not the group type; a group without a segment is never hidden.
bool isHidden(const ZVCameraModeGroup& group) {
  const auto& segment = group.pathSegment();
  return segment && std::find(std::begin(kHiddenPathSegments), std::end(kHiddenPathSegments), *segment) !=
                        std::end(kHiddenPathSegments);
}

bool isSetupOrPlayback(const ZVCameraModeGroup& group) {
  return group.type() == ZVCameraModeGroupType_Setup || group.type() == ZVCameraModeGroupType_Playback;
}

}  // namespace

// An absent status and a stored 0 look the same to callers, so with no group status the walk below
// matches groups whose value is 0.
uint64_t ZVCameraModeProvider::storedValue(const ZVCameraCurrentValues& camera, std::string_view key) {
  const auto value = camera.valueForSettingsKey(key);
  return value ? value->toUInt64() : 0;
}

ZVCameraModeProvider::ModeGroups ZVCameraModeProvider::offeredModeGroups(const ModeGroups& modeGroups) {
  ModeGroups offered;
  for (const auto& group : modeGroups) {
    if (group && !isHidden(*group)) offered.push_back(group);
  }
  return offered;
}

std::shared_ptr<ZVCameraMode> ZVCameraModeProvider::groupedCurrentMode(const ModeGroups& modeGroups,
                                                                        const ZVCameraCurrentValues& camera,
                                                                        bool lastMatchWins) {
  const uint64_t groupValue = storedValue(camera, kZVCameraStatus_AppModeGroup);
  const uint64_t modeValue = storedValue(camera, kZVCameraStatus_AppMode);
  std::shared_ptr<ZVCameraMode> found;
  for (const auto& group : modeGroups) {
    if (!group || group->value() != groupValue) continue;
    if (isSetupOrPlayback(*group)) {
      // A setup or playback group has one current mode whatever the mode value says. The
      // camera-side walk ends at it; the plain walk goes on past an empty one.
      if (!group->modes().empty()) return group->modes().front();
      // This also drops a match already held in `found` from an earlier group with the same value.
      if (lastMatchWins) return nullptr;
      continue;
    }
    for (const auto& mode : group->modes()) {
      if (mode->value() != modeValue) continue;
      if (!lastMatchWins) return mode;
      found = mode;
      // Leaves only the inner loop: the first match within a group counts, then later groups may
      // replace it. If two groups of value 2 both hold mode 1, this walk returns the second
      // group's mode and the plain walk the first's.
      break;
    }
  }
  return found;
}

void ZVCameraModeProvider::send(ZVCommandProcessor& camera, std::shared_ptr<ZVCommand> command,
                                Completion completion) {
  // The completion moves into the callback, so it lives as long as the pending command does; an
  // empty completion is allowed and skipped.
  camera.processCommand(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    if (completion) completion(response ? response->error() : nullptr);
  });
}
