#pragma once
// Picks the direct updater a camera's update endpoint needs: the second generation when the
// camera lists its upload command, else the first when it lists that one's, else none.

#include <memory>

#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdater.h"

class ZVCamera;

class ZVCameraFirmwareUpdaterProvider {
 public:
  ZVCameraFirmwareUpdaterProvider() = delete;

  static ZVCameraFirmwareUpdaterPtr firmwareUpdaterWithCamera(const std::shared_ptr<ZVCamera>& camera);
};
