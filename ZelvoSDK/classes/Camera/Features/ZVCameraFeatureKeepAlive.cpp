/*
 * Writes a fixed value to the camera's LED setting, once at start and then on a repeating timer.
 * Both the direct call and the timer go through sendKeepAlive(), which looks the setting up afresh
 * on each write.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureKeepAlive.h"

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"

ZVCameraFeatureKeepAlive::ZVCameraFeatureKeepAlive(const std::shared_ptr<ZVCamera>& camera)
    : ZVCameraObservingFeature(camera),
      timer_(platform::DispatchQueue::createSerial("com.zelvo.sdk.camera.feature.keepalive.queue")) {}

// The timer is stopped before its member is destroyed, so a running keep-alive needs no explicit
// stop.
ZVCameraFeatureKeepAlive::~ZVCameraFeatureKeepAlive() { stopKeepAlive(); }

bool ZVCameraFeatureKeepAlive::isSupported() const {
  const auto owner = camera();
  return owner && (owner->settingForKey(kZVCameraSetting_SetupLed) || owner->settingForKey(kZVCameraSetting_SetupLedV2));
}

void ZVCameraFeatureKeepAlive::startKeepAlive() {
  sendKeepAlive();
  // The timer belongs to this object. A strong capture would let the feature keep itself alive,
  // and the destructor that stops the timer would not run.
  std::weak_ptr<ZVCameraObservingFeature> weak = weak_from_this();
  timer_.start(kPeriod, [weak] {
    if (const auto self = std::static_pointer_cast<ZVCameraFeatureKeepAlive>(weak.lock())) self->sendKeepAlive();
  });
}

void ZVCameraFeatureKeepAlive::stopKeepAlive() { timer_.stop(); }

void ZVCameraFeatureKeepAlive::sendKeepAlive() {
  const auto owner = camera();
  if (!owner) return;
  auto setting = owner->settingForKey(kZVCameraSetting_SetupLedV2);
  // A camera with both settings is written through the V2 one only.
  if (!setting) setting = owner->settingForKey(kZVCameraSetting_SetupLed);
  // The option is built by hand around kKeepAliveValue instead of being picked from the setting's
  // valid options.
  const auto option = ZVCameraSettingOption::cameraSettingOptionWithDisplayName("", kKeepAliveValue, "", -1);
  // Captures nothing, so the reply may arrive after the feature is gone.
  owner->setOption(option, setting, [](platform::ErrorPtr error) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Feature_Keep_Alive, ZVSDKLogLevelDebug, "Camera keepalive sent. Error %s",
          error ? error->localizedDescription().c_str() : "(null)");
  });
}
