/*
 * Rejects a camera whose model number is 0; the error is filled only if the caller passed a place
 * for it.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraModelNumberValidator.h"

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

bool ZVCameraModelNumberValidator::validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const {
  if (camera.model() != 0) return true;
  if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Invalid camera. " + camera.description());
  return false;
}
