#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayerProvider.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayer.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

namespace {

const bool registered = [] {
  ZVCamera::registerPlayerProvider(ZVCamera::PlayerProvider{
      .cameraPlayerWithCamera = &ZVCameraPlayerProvider::cameraPlayerWithCamera,
      .stop = [](const std::shared_ptr<ZVCameraPlayer>& player) {
        if (player) player->stop();
      }});
  return true;
}();

}  // namespace

std::shared_ptr<ZVCameraPlayer> ZVCameraPlayerProvider::cameraPlayerWithCamera(const std::shared_ptr<ZVCamera>&) {
  return nullptr;
}
