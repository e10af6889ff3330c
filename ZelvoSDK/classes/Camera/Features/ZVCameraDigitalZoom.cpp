/*
 * Mirrors the camera's zoom level and its readiness to take the zoom command, and tells a delegate
 * when either changes. The constructor takes the first reading; after that cameraStatusChanged()
 * refreshes the mirror, compares old with new and reports the differences. Setting a level only
 * sends a command, so the mirror follows once the camera reports the new value.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraDigitalZoom.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVDigitalZoomCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

bool sameLevel(const std::optional<platform::Value>& before, const std::optional<platform::Value>& now) {
  if (!before || !now) return false;
  // Numbers are compared as doubles, so 50 stored as an integer and 50.0 stored as a
  // floating-point value are the same level and cause no report.
  if (before->isNumber() && now->isNumber()) return before->toDouble() == now->toDouble();
  return *before == *now;
}

}  // namespace

ZVCameraDigitalZoom::ZVCameraDigitalZoom(const std::shared_ptr<ZVCamera>& camera) : ZVCameraObservingFeature(camera) {
  if (!camera) return;
  // This reading is the baseline for the first status change. No lock is needed, as no other
  // thread can know the object yet.
  level_ = camera->valueForSettingsKey(kZVCameraStatus_AppDigitalZoom);
  canZoom_ = canZoomNow();
}

bool ZVCameraDigitalZoom::isSupported() const {
  const auto owner = camera();
  // Asks the sender manager rather than the camera, unlike canZoomNow(), so the feature can be
  // supported while zooming is refused for the moment.
  const auto senders = owner ? owner->commandSenderManager() : nullptr;
  return senders && senders->canProcessCommandWithIdentifier(kZVCameraCommand_DigitalZoomSet);
}

bool ZVCameraDigitalZoom::canZoomNow() const {
  const auto owner = camera();
  return owner && owner->canProcessCommandWithIdentifier(kZVCameraCommand_DigitalZoomSet);
}

void ZVCameraDigitalZoom::setZoomLevel(const platform::Value& level, ErrorCompletion completion) {
  // The level is neither checked nor stored here; level() keeps its old value until a status
  // change brings the new one.
  sendCommand(std::make_shared<ZVDigitalZoomCommand>(level), std::move(completion));
}

std::optional<platform::Value> ZVCameraDigitalZoom::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}
bool ZVCameraDigitalZoom::canZoom() const {
  std::lock_guard lock(mutex_);
  return canZoom_;
}
std::shared_ptr<ZVCameraDigitalZoomDelegate> ZVCameraDigitalZoom::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}
void ZVCameraDigitalZoom::setDelegate(std::weak_ptr<ZVCameraDigitalZoomDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ZVCameraDigitalZoom::cameraStatusChanged(const platform::Notification& notification) {
  const auto owner = camera();
  if (!owner) return;
  // Asked on every change: the gate's answer follows the whole camera state, not one key.
  const bool canZoomNowValue = canZoomNow();
  // The level is read again only when the notification names its key; otherwise the mirrored one
  // stands.
  const bool levelChanged = ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_AppDigitalZoom);
  const auto newLevel = levelChanged ? owner->valueForSettingsKey(kZVCameraStatus_AppDigitalZoom) : std::nullopt;
  std::optional<platform::Value> before;
  bool couldZoom = false;
  std::optional<platform::Value> now;
  {
    // Old values are taken and new ones stored under one lock, so when two notifications overlap,
    // each compares against exactly what it replaced. The camera was queried earlier, so the mutex
    // is not held during calls into it.
    std::lock_guard lock(mutex_);
    before = level_;
    couldZoom = canZoom_;
    canZoom_ = canZoomNowValue;
    if (levelChanged) level_ = newLevel;
    now = level_;
  }
  // Reports must wait until the lock is released, because report() takes the same non-recursive
  // mutex.
  if (!sameLevel(before, now)) report(&ZVCameraDigitalZoomDelegate::digitalZoomLevelDidChange);
  // Only a flip is reported: going from false to true calls digitalZoomDidBecomeEnabled once, and
  // further notifications that still find true say nothing.
  if (couldZoom != canZoomNowValue) {
    report(canZoomNowValue ? &ZVCameraDigitalZoomDelegate::digitalZoomDidBecomeEnabled
                           : &ZVCameraDigitalZoomDelegate::digitalZoomDidBecomeDisabled);
  }
}

void ZVCameraDigitalZoom::report(void (ZVCameraDigitalZoomDelegate::*call)(ZVCameraDigitalZoom&)) {
  std::weak_ptr<ZVCameraDigitalZoomDelegate> target;
  {
    std::lock_guard lock(mutex_);
    target = delegate_;
  }
  // The delegate gets the feature, not the value, so level() may already be newer than the change
  // that caused the call.
  ZVCameraObservingFeature::report(target, std::static_pointer_cast<ZVCameraDigitalZoom>(shared_from_this()), call);
}
