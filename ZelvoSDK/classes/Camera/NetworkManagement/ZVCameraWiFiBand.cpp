/*
 * Keeps the access point's band in an atomic that follows the camera's status. The feature reads
 * the camera's state when it is built, then create subscribes it to status changes, which
 * statusDidChange turns into a fresh value and a delegate call on the main queue. setBand only
 * sends a command and leaves the stored band alone. The mutex guards just the delegate, as the
 * supported list is filled in the constructor and not altered afterwards.
 */
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVCameraWiFiBand.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVSelectWiFiBandCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

// A value the camera hasn't reported counts as not available.
bool is5GHzAvailable(const ZVCamera& camera) {
  const auto available = camera.valueForSettingsKey(kZVCameraStatus_WirelessBand5ghzAvail);
  return available && available->toBool();
}

}  // namespace

// Availability overrides the reported band: with 5 GHz unavailable a reported 1 still gives 0;
// with it available, 1 gives 1 and a missing band gives 0.
int64_t ZVCameraWiFiBand::bandOfCamera(const ZVCamera& camera) {
  if (!is5GHzAvailable(camera)) return kBand2_4GHz;
  const auto band = camera.valueForSettingsKey(kZVCameraStatus_WirelessBand);
  return band ? band->toInt64() : kBand2_4GHz;
}

std::shared_ptr<ZVCameraWiFiBand> ZVCameraWiFiBand::create(const std::shared_ptr<ZVCamera>& camera) {
  // The constructor is private, which make_shared can't reach. Subscribing waits until the shared
  // pointer exists, because the observer needs a weak reference that can't be had inside the
  // constructor.
  auto feature = std::shared_ptr<ZVCameraWiFiBand>(new ZVCameraWiFiBand(camera));
  if (camera) {
    // A strong capture would let the notification center keep the feature alive, and the
    // destructor that removes the observer would then not run.
    std::weak_ptr<ZVCameraWiFiBand> weak = feature;
    feature->observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kZVCameraStatusChangedNotification), camera, [weak](const platform::Notification& notification) {
          if (const auto self = weak.lock()) self->statusDidChange(notification);
        });
  }
  return feature;
}

ZVCameraWiFiBand::ZVCameraWiFiBand(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) {
  supportedWiFiBands_.push_back(kBand2_4GHz);
  if (!camera) return;
  band_.store(bandOfCamera(*camera));
  if (is5GHzAvailable(*camera)) supportedWiFiBands_.push_back(kBand5GHz);
}

ZVCameraWiFiBand::~ZVCameraWiFiBand() {
  // The token stays 0 when create was given no camera, so there is nothing to remove.
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

bool ZVCameraWiFiBand::isSupported() const {
  const auto camera = this->camera();
  return camera && camera->isCommandSupported(kZVCameraCommand_WirelessSelectBand);
}

std::shared_ptr<ZVCameraWiFiBandDelegate> ZVCameraWiFiBand::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraWiFiBand::setDelegate(std::weak_ptr<ZVCameraWiFiBandDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ZVCameraWiFiBand::statusDidChange(const platform::Notification& notification) {
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_WirelessBand)) {
    if (const auto camera = this->camera()) band_.store(bandOfCamera(*camera));
  }
  std::weak_ptr<ZVCameraWiFiBand> weak = weak_from_this();
  // The block holds the feature weakly, so a queued call doesn't prolong its life, and it looks up
  // the delegate only when it runs: one set in the meantime is the one called.
  platform::DispatchQueue::main()->async([weak] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) delegate->cameraWiFiBandDidChange(self);
  });
}

void ZVCameraWiFiBand::setBand(int64_t band, std::function<void(platform::ErrorPtr error)> completion) {
  const auto camera = this->camera();
  if (!camera) return;
  camera->processCommand(std::make_shared<ZVSelectWiFiBandCommand>(band), [completion](ZVCommandResponsePtr response) {
    if (completion) completion(response ? response->error() : nullptr);
  });
}
