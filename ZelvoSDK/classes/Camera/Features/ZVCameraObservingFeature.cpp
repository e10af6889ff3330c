/*
 * Ties a feature to its camera in two ways: it subscribes to that camera's status notifications,
 * and it sends commands on the feature's behalf, passing back only the error.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"


#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVCameraObservingFeature::~ZVCameraObservingFeature() {
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void ZVCameraObservingFeature::startObservingCameraStatus() {
  const auto owner = camera();
  if (!owner || observer_) return;
  // shared_from_this() needs a shared owner, so this can't run in a constructor. The observer
  // holds the feature weakly: the subscription doesn't keep it alive, and a late notification
  // finds nothing to call.
  std::weak_ptr<ZVCameraObservingFeature> weak = shared_from_this();
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), owner, [weak](const platform::Notification& notification) {
        if (const auto self = weak.lock()) self->cameraStatusChanged(notification);
      });
}

void ZVCameraObservingFeature::sendCommand(const std::shared_ptr<ZVCommand>& command,
                                           ErrorCompletion completion) const {
  const auto owner = camera();
  if (!owner) {
    if (completion) completion(ZVSDKError::unsupportedErrorWithMessage("The camera is gone"));
    return;
  }
  owner->processCommand(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    // A missing response reaches the completion as no error, just like success.
    if (completion) completion(response ? response->error() : nullptr);
  });
}
