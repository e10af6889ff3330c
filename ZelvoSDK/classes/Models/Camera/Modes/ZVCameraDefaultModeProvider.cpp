/*
 * Answers mode questions from the fixed list of groups given at construction, and switches modes
 * by sending a command built from group and mode values.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModeProvider.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeGroupCommand.h"

ZVCameraModeProvider::ModeGroups ZVCameraDefaultModeProvider::supportedModeGroups(const ZVCameraCurrentValues&) const {
  return offeredModeGroups(modeGroups_);
}

std::shared_ptr<ZVCameraMode> ZVCameraDefaultModeProvider::cameraCurrentMode(const ZVCameraCurrentValues& camera) const {
  // The false asks for the first match; the mapped provider passes true to let a later one win.
  return groupedCurrentMode(modeGroups_, camera, false);
}

void ZVCameraDefaultModeProvider::setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup,
                                               ZVCommandProcessor& camera, Completion completion) const {
  // A null group is sent as value 0.
  send(camera, std::make_shared<ZVSetModeGroupCommand>(modeGroup ? modeGroup->value() : 0), std::move(completion));
}

void ZVCameraDefaultModeProvider::setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
                                          Completion completion) const {
  // The command needs both numbers. A mode without a group sends group 0 with its own value, and a
  // null mode sends 0 and 0.
  const auto group = mode ? mode->modeGroup() : nullptr;
  send(camera, std::make_shared<ZVSetModeCommand>(group ? group->value() : 0, mode ? mode->value() : 0),
       std::move(completion));
}
