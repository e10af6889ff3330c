// Spherical: the lens calibration data, from the newest calibration the camera takes.

#include "ZelvoSDK/classes/Camera/Control/Commands/Calibration/ZVCalibrationGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Calibration/ZVGeoCalibrationGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

// Tries the geo calibration first. The test covers both the sender and the command bouncer, so a
// geo command that is refused for the moment also falls back to the older calibration file.
void ZVCamera::requestLensCalibrationData(DataCompletion completion) {
  std::shared_ptr<ZVCommand> command;
  if (canProcessCommandWithIdentifier(kZVCameraCommand_GeoCalibrationGet)) {
    command = std::make_shared<ZVGeoCalibrationGetCommand>();
  } else if (canProcessCommandWithIdentifier(kZVCameraCommand_CalibrationFileGet)) {
    command = std::make_shared<ZVCalibrationGetCommand>();
  } else {
    // Runs the completion before this method returns, on the caller's thread.
    if (completion) completion({}, ZVSDKError::unsupportedErrorWithMessage(std::string("Command is unsupported")));
    return;
  }
  sendForData(std::move(command), std::move(completion));
}
