/*
 * Offers the turbo command only while the camera exists and advertises it, and sends it through
 * the base class. setEnable() doesn't check support itself, so callers ask isSupported() first.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraTurboMode.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVTurboModeEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

bool ZVCameraTurboMode::isSupported() const {
  const auto owner = camera();
  return owner && owner->isCommandSupported(kZVCameraCommand_TurboModeEnable);
}

void ZVCameraTurboMode::setEnable(bool on, ErrorCompletion completion) {
  sendCommand(std::make_shared<ZVTurboModeEnableCommand>(on), std::move(completion));
}
