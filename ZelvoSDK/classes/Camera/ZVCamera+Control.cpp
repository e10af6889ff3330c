// Control: power, Wi-Fi access point, shutter, clock, locate, tags, advanced-settings resets and
// mode changes.

#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVLocateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVShutterCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/DateTime/ZVSetDateTimeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVLegacyCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVMultiShotCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVOnScreenShortcutsResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVPhotoCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVVideoCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairToRCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVSwitchToRCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

// Turns each control request into one command and passes it, with the caller's completion, to
// send(), which the simple setters do without looking at the camera's state. Two kinds of request
// differ. A Cadrix reset first asks the command gate which form of reset the camera takes, and
// mode changes go to the mode provider instead of send().
void ZVCamera::setPower(bool power, ErrorCompletion completion) {
  send(ZVPowerCommand::create(power), std::move(completion));
}

void ZVCamera::setWifiPower(bool power, ErrorCompletion completion) {
  send(std::make_shared<ZVWiFiAPControlCommand>(power), std::move(completion));
}

// Does not consult isShutterAvailable(); a caller that wants to know beforehand asks it first.
void ZVCamera::setShutter(bool shutter, ErrorCompletion completion) {
  send(std::make_shared<ZVShutterCommand>(shutter), std::move(completion));
}

// Sends the date it is given rather than reading a clock, so the caller chooses the moment to set.
void ZVCamera::setDateTime(Date date, ErrorCompletion completion) {
  send(std::make_shared<ZVSetDateTimeCommand>(date), std::move(completion));
}

void ZVCamera::setLocate(bool locate, ErrorCompletion completion) {
  send(std::make_shared<ZVLocateCommand>(locate), std::move(completion));
}

void ZVCamera::tagMomentWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVTagMomentCommand>(), std::move(completion));
}

void ZVCamera::switchToWifiRemoteWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVSwitchToRCCommand>(), std::move(completion));
}

void ZVCamera::pairToWifiRemoteWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVPairToRCCommand>(), std::move(completion));
}

// Tries the forms of reset from the widest to the oldest: one command for all modes, then the
// command of the current mode group, then the legacy command. Exactly one of them is sent, or none
// if the mode group has no reset.
void ZVCamera::resetCadrixWithCompletion(ErrorCompletion completion) {
  if (canProcessCommandWithIdentifier(kZVCameraCommand_CadrixResetToDefault)) {
    send(std::make_shared<ZVCadrixResetCommand>(), std::move(completion));
    return;
  }
  // One per-mode reset that passes is enough to show that the camera works by mode group, even if
  // it is not the one for the current group.
  const bool perModeReset = canProcessCommandWithIdentifier(kZVCameraCommand_VideoCadrixResetToDefault) ||
                            canProcessCommandWithIdentifier(kZVCameraCommand_PhotoCadrixResetToDefault) ||
                            canProcessCommandWithIdentifier(kZVCameraCommand_MultishotCadrixResetToDefault);
  // Neither the common reset nor any per-mode reset passed the gate, which leaves the legacy
  // command.
  if (!perModeReset) {
    send(std::make_shared<ZVLegacyCadrixResetCommand>(), std::move(completion));
    return;
  }
  // The reset of the current mode group, whichever per-mode reset passed the gate: the gate then
  // decides on the one that is sent.
  switch (modeGroupType()) {
    // If only the photo reset passed the gate while the camera is in a video mode, the video reset
    // is still the one sent. The photo settings are not reset in its place.
    case ZVCameraModeGroupType_Video:
      send(std::make_shared<ZVVideoCadrixResetCommand>(), std::move(completion));
      return;
    case ZVCameraModeGroupType_Photo:
      send(std::make_shared<ZVPhotoCadrixResetCommand>(), std::move(completion));
      return;
    case ZVCameraModeGroupType_MultiShot:
      send(std::make_shared<ZVMultiShotCadrixResetCommand>(), std::move(completion));
      return;
    default:
      // Nothing is sent here, so the completion runs at once, on the caller's thread and before
      // this method returns.
      if (completion) completion(ZVSDKError::unsupportedErrorWithMessage(std::string("Command is unsupported")));
  }
}

void ZVCamera::resetOnScreenShortcutsWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVOnScreenShortcutsResetCommand>(), std::move(completion));
}

// The provider that carries out the change also answers mode() and supportedModeGroups(), so reads
// and changes go through the same object. It receives the camera along with the completion.
void ZVCamera::setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup, ErrorCompletion completion) {
  if (modeProvider_) modeProvider_->setModeGroup(modeGroup, *this, std::move(completion));
}

void ZVCamera::setMode(const std::shared_ptr<ZVCameraMode>& mode, ErrorCompletion completion) {
  if (modeProvider_) modeProvider_->setMode(mode, *this, std::move(completion));
}
