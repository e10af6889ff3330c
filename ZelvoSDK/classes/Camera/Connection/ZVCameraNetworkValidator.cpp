/*
 * Checks the networks the camera requires one after another and stops at the first that is not
 * enabled. A camera that names no required networks, or an empty list, passes.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraNetworkValidator.h"

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

bool ZVCameraNetworkValidator::validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const {
  for (const auto network : camera.requiredNetworks().value_or(ZVCamera::NetworkTypes{})) {
    if (camera.isNetworkEnabled(network)) continue;
    if (error) {
      *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("Invalid Camera. Required network not found"));
    }
    return false;
  }
  return true;
}
