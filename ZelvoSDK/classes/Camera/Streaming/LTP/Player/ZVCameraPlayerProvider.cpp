/*
 * Returns null whatever camera it is given, so a caller must be ready for no player.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayerProvider.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayer.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

std::shared_ptr<ZVCameraPlayer> ZVCameraPlayerProvider::cameraPlayerWithCamera(const std::shared_ptr<ZVCamera>&) {
  return nullptr;
}
