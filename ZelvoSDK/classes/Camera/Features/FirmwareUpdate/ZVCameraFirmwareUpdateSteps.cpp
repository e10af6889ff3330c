/*
 * Turns a file URL into the path, size and SHA-1 an updater sends, and supplies the checks that
 * can end an update part way. The error-pointer form of firmwareAtURL does the work and the
 * completion form wraps it. A caller that gets nothing back from the completion form, or from
 * cameraOrFail, has already had its completion run and must only return.
 */
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdateSteps.h"

#include <fstream>

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "platform/foundation/FileManager.h"

std::optional<ZVCameraFirmwareUpdateSteps::Firmware> ZVCameraFirmwareUpdateSteps::firmwareAtURL(
    const platform::URL& fileURL, platform::ErrorPtr* error) {
  const auto fail = [error] {
    if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("firmware file not readable"));
    return std::nullopt;
  };
  if (fileURL.scheme() != "file") return fail();
  Firmware firmware;
  firmware.path = fileURL.path();
  // With an error code passed in, is_regular_file answers false on a file system failure instead
  // of throwing, so that case ends in fail() too. Opening the stream tests read access, which size
  // and type don't show.
  std::error_code ignored;
  const auto size = platform::FileManager::fileSize(firmware.path);
  if (!size || !std::filesystem::is_regular_file(firmware.path, ignored) || !std::ifstream(firmware.path, std::ios::binary)) {
    return fail();
  }
  firmware.size = *size;
  const auto sha1 = ZVUtilities::createSHA1Digest(firmware.path);
  if (!sha1) return fail();
  firmware.sha1 = *sha1;
  if (error) *error = nullptr;
  return firmware;
}

std::optional<ZVCameraFirmwareUpdateSteps::Firmware> ZVCameraFirmwareUpdateSteps::firmwareAtURL(
    const platform::URL& fileURL, const std::function<void(platform::ErrorPtr)>& completion) {
  platform::ErrorPtr error;
  auto firmware = firmwareAtURL(fileURL, &error);
  if (!firmware && completion) completion(error);
  return firmware;
}

bool ZVCameraFirmwareUpdateSteps::isCanceled(const std::shared_ptr<ZVCamera>& camera) {
  // A camera that is gone, or one with no value for the key, counts as not cancelled.
  if (!camera) return false;
  const auto value = camera->valueForSettingsKey(kZVCameraStatus_FwupdateDownloadCancelRequestPending);
  return value && value->toBool();
}

platform::ErrorPtr ZVCameraFirmwareUpdateSteps::cameraGoneError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, std::string("camera is gone"));
}

std::shared_ptr<ZVCamera> ZVCameraFirmwareUpdateSteps::cameraOrFail(
    std::shared_ptr<ZVCamera> camera, const std::function<void(platform::ErrorPtr)>& completion) {
  if (!camera && completion) completion(cameraGoneError());
  return camera;
}
