/*
 * Chooses by the commands a camera lists, and the order of the checks is the rule: one that lists
 * both uploads gets the resumable updater. Null stands for no camera as well as for neither
 * command.
 */
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterProvider.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterV1.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterV2.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

ZVCameraFirmwareUpdaterPtr ZVCameraFirmwareUpdaterProvider::firmwareUpdaterWithCamera(
    const std::shared_ptr<ZVCamera>& camera) {
  if (!camera) return nullptr;
  if (camera->isCommandSupported(kZVCameraCommand_FirmwareUpdateV2)) {
    return std::make_shared<ZVCameraFirmwareUpdaterV2>(camera);
  }
  if (camera->isCommandSupported(kZVCameraCommand_FwupdateDownloadFile)) {
    return std::make_shared<ZVCameraFirmwareUpdaterV1>(camera);
  }
  return nullptr;
}
