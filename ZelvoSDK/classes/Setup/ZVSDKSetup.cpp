/*
 * Hands the camera model the factories for its features, status commands and helpers, so that the
 * model can make them without this code being called again. The initializer of kSetUp runs
 * registerClasses when the library loads, and an explicit call goes through the same once-flag, so
 * the list is worked through a single time whichever comes first. Registration stores functions
 * that take a camera; the objects themselves are made when such a function is called.
 */
#include "ZelvoSDK/classes/Setup/ZVSDKSetup.h"

#include <mutex>

#include "ZelvoSDK/classes/Camera/BLE/Sensors/ZVBLESensorManager.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdate.h"
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraFeatureWebcam.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraDigitalZoom.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureKeepAlive.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLensControl.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLog.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePreset.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePresetManagement.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureZipflowSpeedRamp.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraLiveStream.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraTurboMode.h"
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVCameraWiFiBand.h"
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVNetworkManagementProvisioner.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVLiveStreamStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVMediaOffloadStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVPresetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVStandardStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayer.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayerProvider.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

namespace {

// Registers a feature under its kClassName with a factory supplied by the caller, for classes
// whose creation function is passed in explicitly. The wrapping lambda states its return type so
// that the pointer to the concrete feature becomes a pointer to ZVCameraFeature.
template <class Feature, class Make>
void registerFeature(Make make) {
  ZVCameraFeatureManager::registerFeatureClass(
      std::string(Feature::kClassName),
      [make](const std::shared_ptr<ZVCamera>& camera) -> std::shared_ptr<ZVCameraFeature> { return make(camera); });
}

// This can run during static initialization, where the order between source files is unspecified,
// so an entry added here must not rely on another file's global that needs construction at run
// time.
void registerEverything() {
  // Status commands.
  ZVCamera::registerStatusCommandClass(kZVCameraCommand_Status,
                                       [](const std::shared_ptr<ZVCamera>& camera) -> ZVStatusCommandPtr {
                                         // The declared return type turns the pointer to the
                                         // concrete command into the ZVStatusCommandPtr that the
                                         // registration expects.
                                         return ZVStandardStatusCommand::create(camera);
                                       });
  ZVLiveStreamStatusCommand::registerWithCamera();
  ZVPresetStatusCommand::registerWithCamera();
  ZVMediaOffloadStatusCommand::registerWithCamera();

  // Features of the camera model.
  ZVCameraFeatureManager::registerFeatureClass<ZVCameraTurboMode>();
  ZVCameraFeatureManager::registerFeatureClass<ZVCameraFeatureKeepAlive>();
  ZVCameraObservingFeature::registerObservingFeatureClass<ZVCameraDigitalZoom>();
  ZVCameraObservingFeature::registerObservingFeatureClass<ZVCameraFeatureLensControl>();
  ZVCameraObservingFeature::registerObservingFeatureClass<ZVCameraFeatureZipflowSpeedRamp>();
  ZVCameraFeaturePreset::registerFeatureClass();
  ZVCameraFeaturePresetManagement::registerFeatureClass();
  ZVCameraLiveStream::registerFeatureClass();
  // The log feature is made by createWithCamera, while the ones registered this way below use
  // create; the lambda absorbs the difference.
  registerFeature<ZVCameraFeatureLog>(
      [](const std::shared_ptr<ZVCamera>& camera) { return ZVCameraFeatureLog::createWithCamera(camera); });

  // Features and helpers of the layers above it.
  registerFeature<ZVCameraFirmwareUpdate>(
      [](const std::shared_ptr<ZVCamera>& camera) { return ZVCameraFirmwareUpdate::create(camera); });
  registerFeature<ZVCameraWiFiBand>(
      [](const std::shared_ptr<ZVCamera>& camera) { return ZVCameraWiFiBand::create(camera); });
  registerFeature<ZVCameraFeatureWebcam>(
      [](const std::shared_ptr<ZVCamera>& camera) { return ZVCameraFeatureWebcam::create(camera); });
  ZVCamera::registerNetworkManagementProvisionerClass(
      [](const std::shared_ptr<ZVCamera>& camera) { return ZVNetworkManagementProvisioner::create(camera); });
  // Two functions go in together: one makes the manager for a camera, the other passes the request
  // to leave pairing mode on to that manager, along with the completion to call.
  ZVCamera::registerSensorManagerClass(
      {[](const std::shared_ptr<ZVCamera>& camera) { return ZVBLESensorManager::create(camera); },
       [](const std::shared_ptr<ZVBLESensorManager>& manager, std::function<void(platform::ErrorPtr)> done) {
         manager->leaveSensorPairingMode(std::move(done));
       }});
  ZVCamera::registerPlayerProvider(ZVCamera::PlayerProvider{
      .cameraPlayerWithCamera = &ZVCameraPlayerProvider::cameraPlayerWithCamera,
      .stop = [](const std::shared_ptr<ZVCameraPlayer>& player) {
        // Stopping is a no-op when there is no player, so a caller may pass null.
        if (player) player->stop();
      }});
}

// The library's own set-up, when it loads.
[[maybe_unused]] const bool kSetUp = (ZVSDKSetup::registerClasses(), true);

}  // namespace

void ZVSDKSetup::registerClasses() {
  static std::once_flag once;
  // Threads that arrive during the first run wait until it has finished, so registration is
  // complete for each caller on return. For the same reason nothing inside registerEverything may
  // call registerClasses. If the run throws, the flag stays unset and the next call tries again.
  std::call_once(once, registerEverything);
}
