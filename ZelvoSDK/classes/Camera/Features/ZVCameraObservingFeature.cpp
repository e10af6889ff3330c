#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVCameraObservingFeature::~ZVCameraObservingFeature() {
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

bool ZVCameraObservingFeature::changedKeysContain(const platform::Notification& notification, std::string_view key) {
  const platform::Value* keys = notification.userInfo.find(kZVKeyValueChangeNewKey);
  if (!keys) return false;
  const auto matches = [&](const platform::Value& item) { return item.string() == key; };
  if (const auto* list = keys->arrayPtr()) return std::any_of(list->begin(), list->end(), matches);
  if (const auto* set = keys->setPtr()) return std::any_of(set->members.begin(), set->members.end(), matches);
  return false;
}

void ZVCameraObservingFeature::startObservingCameraStatus() {
  const auto owner = camera();
  if (!owner || observer_) return;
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
    if (completion) completion(response ? response->error() : nullptr);
  });
}
