/*
 * Translates between the camera's own modes and the SDK-side modes through the mapper. Reading
 * goes from status to original mode to SDK mode; setting goes the other way before the command is
 * built. Without a mapper there are no groups and no current mode.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMappedModeProvider.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeGroupCommand.h"

ZVCameraModeProvider::ModeGroups ZVCameraMappedModeProvider::supportedModeGroups(const ZVCameraCurrentValues&) const {
  return modeMapper_ ? offeredModeGroups(modeMapper_->mappedModeGroups()) : ModeGroups{};
}

std::shared_ptr<ZVCameraMode> ZVCameraMappedModeProvider::cameraOriginalMode(const ZVCameraCurrentValues& camera) const {
  return modeMapper_ ? groupedCurrentMode(modeMapper_->originalModeGroups(), camera, true) : nullptr;
}

std::shared_ptr<ZVCameraMode> ZVCameraMappedModeProvider::cameraCurrentMode(const ZVCameraCurrentValues& camera) const {
  const auto original = cameraOriginalMode(camera);
  // The mapper needs no check of its own here: an original mode is only found when there is one.
  return original ? modeMapper_->sdkModeForOriginalMode(original) : nullptr;
}

void ZVCameraMappedModeProvider::setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup,
                                              ZVCommandProcessor& camera, Completion completion) const {
  send(camera, std::make_shared<ZVSetModeGroupCommand>(modeGroup ? modeGroup->value() : 0), std::move(completion));
}

void ZVCameraMappedModeProvider::setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
                                         Completion completion) const {
  // Without a mapper the mode is sent as given. If there is no original mode, the command carries
  // group 0 and mode 0.
  const auto original = mode && modeMapper_ ? modeMapper_->originalModeForSdkMode(mode) : mode;
  // Taken from the translated mode, so that group and mode value both belong to the camera's
  // numbering.
  const auto group = original ? original->modeGroup() : nullptr;
  send(camera, std::make_shared<ZVSetModeCommand>(group ? group->value() : 0, original ? original->value() : 0),
       std::move(completion));
}
