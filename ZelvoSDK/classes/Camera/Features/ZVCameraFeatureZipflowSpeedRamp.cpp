/*
 * Mirrors two camera-derived flags, active and available, and sends the commands that pick a ramp
 * or turn it on and off. The constructor takes the first values, and cameraStatusChanged renews
 * them from later status changes. Sending a command leaves both flags alone, so a switch shows up
 * only once the camera reports it. Camera queries run outside the mutex, which covers only the
 * copies and the delegate pointer.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureZipflowSpeedRamp.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampActiveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVCameraFeatureZipflowSpeedRamp::ZVCameraFeatureZipflowSpeedRamp(const std::shared_ptr<ZVCamera>& camera)
    : ZVCameraObservingFeature(camera) {
  // No lock is needed here, because no other thread can reach the object before its constructor
  // returns.
  active_ = isActiveWithCamera(camera);
  available_ = isAvailableWithCamera(camera);
}

bool ZVCameraFeatureZipflowSpeedRamp::isSupported() const {
  const auto owner = camera();
  return owner && owner->isCommandSupported(kZVCameraCommand_ZipflowSpeedRampActive);
}

bool ZVCameraFeatureZipflowSpeedRamp::isAvailableWithCamera(const std::shared_ptr<ZVCamera>& camera) {
  if (!camera) return false;
  const auto setting = camera->settingForKey(kZVCameraSetting_GeneralZipflowSpeedRamp);
  // The options come from the camera's present state, so a setting that exists but has no valid
  // option right now counts as unavailable.
  return setting && !setting->currentlyValidOptions().empty() &&
         camera->canProcessCommandWithIdentifier(kZVCameraCommand_ZipflowSpeedRampActive);
}

bool ZVCameraFeatureZipflowSpeedRamp::isActiveWithCamera(const std::shared_ptr<ZVCamera>& camera) {
  // Activity requires availability: if the status value is true but the setting has no valid
  // options, the result is still false. A missing status value also reads as inactive.
  if (!isAvailableWithCamera(camera)) return false;
  const auto value = camera->valueForSettingsKey(kZVCameraStatus_SystemZipflowSpeedRampActive);
  return value && value->toBool();
}

std::shared_ptr<ZVCameraSetting> ZVCameraFeatureZipflowSpeedRamp::setting() const {
  const auto owner = camera();
  return owner ? owner->settingForKey(kZVCameraSetting_GeneralZipflowSpeedRamp) : nullptr;
}

void ZVCameraFeatureZipflowSpeedRamp::setOption(const std::shared_ptr<ZVCameraSettingOption>& option,
                                                ErrorCompletion completion) {
  const auto ramp = setting();
  ZVCameraSetting::Options valid;
  if (ramp) valid = ramp->currentlyValidOptions();
  // With no camera or no setting, valid stays empty and every option is refused. The search
  // compares pointers, so an option with an equal value in another object fails too. The refusal
  // runs the completion before this method returns.
  if (!option || std::find(valid.begin(), valid.end(), option) == valid.end()) {
    if (completion) completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, "Not a valid option"));
    return;
  }
  sendCommand(std::make_shared<ZVZipflowSpeedRampCommand>(static_cast<uint64_t>(option->value())),
              std::move(completion));
}

void ZVCameraFeatureZipflowSpeedRamp::activateWithCompletion(ErrorCompletion completion) {
  sendCommand(std::make_shared<ZVZipflowSpeedRampActiveCommand>(true), std::move(completion));
}

void ZVCameraFeatureZipflowSpeedRamp::deactivateWithCompletion(ErrorCompletion completion) {
  sendCommand(std::make_shared<ZVZipflowSpeedRampActiveCommand>(false), std::move(completion));
}

bool ZVCameraFeatureZipflowSpeedRamp::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}
bool ZVCameraFeatureZipflowSpeedRamp::isAvailable() const {
  std::lock_guard lock(mutex_);
  return available_;
}
std::shared_ptr<ZVCameraFeatureZipflowSpeedRampDelegate> ZVCameraFeatureZipflowSpeedRamp::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}
void ZVCameraFeatureZipflowSpeedRamp::setDelegate(std::weak_ptr<ZVCameraFeatureZipflowSpeedRampDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ZVCameraFeatureZipflowSpeedRamp::cameraStatusChanged(const platform::Notification& notification) {
  const auto owner = camera();
  if (!owner) return;
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_SystemZipflowSpeedRampActive)) {
    // Computed before the lock is taken, so the camera is never called with mutex_ held.
    const bool active = isActiveWithCamera(owner);
    {
      std::lock_guard lock(mutex_);
      active_ = active;
    }
    report(active ? &ZVCameraFeatureZipflowSpeedRampDelegate::zipflowSpeedRampDidBecomeActive
                  : &ZVCameraFeatureZipflowSpeedRampDelegate::zipflowSpeedRampDidBecomeInactive);
  }
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_SystemEncodingActive)) {
    const bool available = isAvailableWithCamera(owner);
    bool changed = false;
    {
      std::lock_guard lock(mutex_);
      // Comparing and storing under one lock makes them a single step. From false, an encoding
      // change that yields true is reported, and a second one yielding true is not.
      changed = available_ != available;
      available_ = available;
    }
    if (changed) {
      report(available ? &ZVCameraFeatureZipflowSpeedRampDelegate::zipflowSpeedRampDidBecomeAvailable
                       : &ZVCameraFeatureZipflowSpeedRampDelegate::zipflowSpeedRampDidBecomeUnavailable);
    }
  }
}

void ZVCameraFeatureZipflowSpeedRamp::report(
    void (ZVCameraFeatureZipflowSpeedRampDelegate::*call)(ZVCameraFeatureZipflowSpeedRamp&)) {
  std::weak_ptr<ZVCameraFeatureZipflowSpeedRampDelegate> target;
  {
    // The block ends before the base call, so mutex_ is free by then. Callers must not hold it
    // either, since a std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(mutex_);
    target = delegate_;
  }
  // The class name is needed because this one-argument report hides the base's overload.
  ZVCameraObservingFeature::report(
      target, std::static_pointer_cast<ZVCameraFeatureZipflowSpeedRamp>(shared_from_this()), call);
}
