/*
 * Works with mode numbers that are unique without a group: the current mode is found by one status
 * value, and groups and modes are set through the same command. The groups offered depend on the
 * preset groups the camera reports at the time of the call.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraFlatModeProvider.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeV2Command.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

ZVCameraModeProvider::ModeGroups ZVCameraFlatModeProvider::supportedModeGroups(
    const ZVCameraCurrentValues& camera) const {
  const auto presetGroups = camera.supportedPresetGroupIdentifiers();
  if (!presetGroups) return {};
  ModeGroups supported;
  // Looping over the provider's own groups keeps their order, and a preset identifier reported
  // twice doesn't add a group twice.
  for (const auto& group : modeGroups_) {
    if (group && std::find(presetGroups->begin(), presetGroups->end(), group->value()) != presetGroups->end()) {
      supported.push_back(group);
    }
  }
  return supported;
}

std::shared_ptr<ZVCameraMode> ZVCameraFlatModeProvider::cameraCurrentMode(const ZVCameraCurrentValues& camera) const {
  const uint64_t value = storedValue(camera, kZVCameraStatus_AppCurrentMode);
  for (const auto& mode : modes_) {
    if (mode && mode->value() == value) return mode;
  }
  // A number that no listed mode carries gives null, not a default mode.
  return nullptr;
}

void ZVCameraFlatModeProvider::setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup,
                                            ZVCommandProcessor& camera, Completion completion) const {
  send(camera, std::make_shared<ZVSetModeV2Command>(modeGroup ? modeGroup->value() : 0), std::move(completion));
}

void ZVCameraFlatModeProvider::setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
                                       Completion completion) const {
  // A null mode is sent as 0, just like a null group.
  send(camera, std::make_shared<ZVSetModeV2Command>(mode ? mode->value() : 0), std::move(completion));
}
