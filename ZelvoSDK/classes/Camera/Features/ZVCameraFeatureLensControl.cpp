/*
 * Selects the lens and lens mode of a spherical camera and mirrors both for quick reading. The
 * setters translate a number into an option key, and setOptionWithKey() finds that option among
 * those the camera accepts now and sends it. The mirrored values do not change on sending, only
 * when a status notification names the setting, and the delegate is then told.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLensControl.h"

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOption.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVCameraFeatureLensControl::ZVCameraFeatureLensControl(const std::shared_ptr<ZVCamera>& camera)
    : ZVCameraObservingFeature(camera) {
  if (!camera) return;
  // Gives lens() and lensMode() the camera's present values before the first notification arrives.
  lens_ = camera->lens();
  lensMode_ = camera->lensMode();
}

bool ZVCameraFeatureLensControl::isSupported() const {
  const auto owner = camera();
  // Both settings are required; a camera that offers just one of them does not support the
  // feature.
  return owner && owner->isSettingSupported(kZVCameraSetting_SphericalLensMode) &&
         owner->isSettingSupported(kZVCameraSetting_SphericalLens);
}

void ZVCameraFeatureLensControl::setLens(int64_t lens, ErrorCompletion completion) {
  setOptionWithKey(kZVCameraSetting_SphericalLens,
                   lens != 0 ? kZVCameraSettingOption_SphericalLens_Rear : kZVCameraSettingOption_SphericalLens_Front,
                   std::move(completion));
}

void ZVCameraFeatureLensControl::setLensMode(int64_t mode, ErrorCompletion completion) {
  setOptionWithKey(kZVCameraSetting_SphericalLensMode,
                   mode != 0 ? kZVCameraSettingOption_SphericalLensMode_Dual
                             : kZVCameraSettingOption_SphericalLensMode_Single,
                   std::move(completion));
}

void ZVCameraFeatureLensControl::setOptionWithKey(std::string_view settingKey, std::string_view optionKey,
                                                  ErrorCompletion completion) {
  const auto owner = camera();
  // A lost camera and an unknown setting both give null here, which leaves the option empty and
  // leads to the same error as an option that is not found.
  const auto setting = owner ? owner->settingForKey(settingKey) : nullptr;
  std::shared_ptr<ZVCameraSettingOption> option;
  if (setting) {
    // Only options valid at this moment are searched. One that the camera's present state rules
    // out is therefore refused here, and no request is sent.
    for (const auto& candidate : setting->currentlyValidOptions()) {
      // Null entries are passed over, and the first option with a matching key wins.
      if (candidate && candidate->key() == optionKey) {
        option = candidate;
        break;
      }
    }
  }
  if (!option) {
    if (completion) {
      // Delivered on the caller's thread before this method returns, so a caller must not hold a
      // lock that its completion also takes.
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter,
                                           "No currently valid option " + std::string(optionKey)));
    }
    return;
  }
  owner->setOption(option, setting, std::move(completion));
}

int64_t ZVCameraFeatureLensControl::lens() const {
  // Returns the mirrored value, so right after setLens() it can still be the previous lens.
  std::lock_guard lock(mutex_);
  return lens_;
}
int64_t ZVCameraFeatureLensControl::lensMode() const {
  std::lock_guard lock(mutex_);
  return lensMode_;
}
std::shared_ptr<ZVCameraFeatureLensControlDelegate> ZVCameraFeatureLensControl::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}
void ZVCameraFeatureLensControl::setDelegate(std::weak_ptr<ZVCameraFeatureLensControlDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ZVCameraFeatureLensControl::cameraStatusChanged(const platform::Notification& notification) {
  const auto owner = camera();
  if (!owner) return;
  // The two keys are checked independently: a notification that names both updates and reports the
  // lens first, then the mode. The value is not compared with the old one, so a named key is
  // reported even if its value is the same.
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraSetting_SphericalLens)) {
    const int64_t lens = owner->lens();
    {
      // The inner block ends the lock before report(), which takes the same mutex and would
      // otherwise deadlock.
      std::lock_guard lock(mutex_);
      lens_ = lens;
    }
    report(&ZVCameraFeatureLensControlDelegate::cameraLensDidChange);
  }
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraSetting_SphericalLensMode)) {
    const int64_t mode = owner->lensMode();
    {
      std::lock_guard lock(mutex_);
      lensMode_ = mode;
    }
    report(&ZVCameraFeatureLensControlDelegate::cameraLensModeDidChange);
  }
}

void ZVCameraFeatureLensControl::report(
    void (ZVCameraFeatureLensControlDelegate::*call)(ZVCameraFeatureLensControl&)) {
  std::weak_ptr<ZVCameraFeatureLensControlDelegate> target;
  {
    // The delegate reference is copied under the lock and used after it, so the mutex is free
    // while the report is passed on.
    std::lock_guard lock(mutex_);
    target = delegate_;
  }
  // shared_from_this() yields the base type, hence the cast. It needs an object owned by a
  // shared_ptr, so report() cannot be called from the constructor.
  ZVCameraObservingFeature::report(target, std::static_pointer_cast<ZVCameraFeatureLensControl>(shared_from_this()),
                                   call);
}
