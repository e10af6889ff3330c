/*
 * Rejects a camera that has no identifier, putting the camera's description into the error so that
 * a failed check shows which camera it was.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraIdentifierValidator.h"

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

bool ZVCameraIdentifierValidator::validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const {
  if (camera.identifier()) return true;
  if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Invalid camera. " + camera.description());
  return false;
}
