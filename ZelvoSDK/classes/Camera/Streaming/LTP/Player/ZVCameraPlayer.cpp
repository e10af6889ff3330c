/*
 * Keeps the client's wish to stream as an atomic flag and adjusts it when the camera reports a
 * change of stream support or a lost connection. Starting, stopping and pausing set that flag but
 * leave the status alone, which arrives through its own setter. The status, video size and
 * rotation setters store under the mutex and, after releasing it, queue a delegate call if the
 * value changed.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Player/ZVCameraPlayer.h"


#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVCameraPlayer> ZVCameraPlayer::create(const std::shared_ptr<ZVCamera>& camera) {
  auto player = std::shared_ptr<ZVCameraPlayer>(new ZVCameraPlayer(camera));
  // Observing is a second step because weak_from_this is empty until a shared_ptr owns the player,
  // so the constructor could not do it.
  player->observe(camera);
  return player;
}

void ZVCameraPlayer::observe(const std::shared_ptr<ZVCamera>& camera) {
  if (!camera) return;
  auto& center = platform::NotificationCenter::defaultCenter();
  // A strong capture would let the notification center keep the player alive, and the destructor
  // that removes the observers would then not run.
  std::weak_ptr<ZVCameraPlayer> weak = weak_from_this();
  statusToken_ = center.addObserver(std::string(kZVCameraStatusChangedNotification), camera,
                                    [weak](const platform::Notification& notification) {
                                      if (auto self = weak.lock()) self->cameraStatusChanged(notification);
                                    });
  lostToken_ = center.addObserver(std::string(kZVCameraConnectionLostNotification), camera,
                                  [weak](const platform::Notification& notification) {
                                    if (auto self = weak.lock()) self->cameraConnectionLost(notification);
                                  });
}

ZVCameraPlayer::~ZVCameraPlayer() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // A token is still 0 when the player was created without a camera.
  if (statusToken_) center.removeObserver(statusToken_);
  if (lostToken_) center.removeObserver(lostToken_);
}

void ZVCameraPlayer::start() {
  // With no camera the reset does nothing, and the wish is still set.
  resetStreamWindowSizeToDefault();
  applicationWantsStreaming_.store(true);
}

void ZVCameraPlayer::stop() { applicationWantsStreaming_.store(false); }

void ZVCameraPlayer::pause() { applicationWantsStreaming_.store(false); }

void ZVCameraPlayer::cameraStatusChanged(const platform::Notification& notification) {
  // Checking the wish here keeps a camera that regains support from restarting a player the client
  // has stopped.
  if (!ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_StreamSupported) ||
      !applicationWantsStreaming()) {
    return;
  }
  auto camera = this->camera();
  const bool supported = camera && camera->isStreamingSupported();
  // With status 2 and no support the player stops but keeps the wish; with support, status 0, 1 or
  // 4 starts it. Status 0 without support, or 2 or 3 with it, changes nothing.
  const uint64_t current = status();
  if (current != 0 && !supported) {
    // Paused by the camera: the client's wish outlives the pause.
    stop();
    // Setting the flag that stop has just cleared lets a later notice of support pass the check at
    // the top and reach start.
    applicationWantsStreaming_.store(true);
  } else if (applicationWantsStreaming() && (current == 0 || current == 1 || current == 4) && supported) {
    start();
  }
}

// Unlike a loss of support, this leaves the wish cleared, so later status changes do not restart
// the player until the wish is set again.
void ZVCameraPlayer::cameraConnectionLost(const platform::Notification&) { stop(); }

void ZVCameraPlayer::resetStreamWindowSizeToDefault() {
  auto camera = this->camera();
  if (!camera) return;
  auto setting = camera->settingForKey(kZVCameraSetting_SetupStreamWindowSize);
  if (!setting) setting = camera->settingForKey(kZVCameraSetting_SetupStreamWindowSizeByIdentifier);
  if (!setting) return;
  auto current = camera->currentOptionForSetting(setting);
  if (!current) return;
  // The default is option 0 under whichever key the setting was found.
  const std::string defaultKey = setting->keyPath() == kZVCameraSetting_SetupStreamWindowSizeByIdentifier
                                     ? std::string(kZVCameraSettingOption_SetupStreamWindowSizeByIdentifier_Default)
                                     : std::string(kZVCameraSettingOption_SetupStreamWindowSize_Default);
  std::shared_ptr<ZVCameraSettingOption> defaultOption;
  // Only options valid now are searched, so a default the camera does not currently offer is not
  // sent.
  for (const auto& option : setting->currentlyValidOptions()) {
    if (option && option->key() == defaultKey) defaultOption = option;
  }
  // Nothing is sent when the default is already in force, which spares the camera a needless
  // command at each start.
  if (!defaultOption || current->key() == defaultOption->key()) return;
  camera->setOption(defaultOption, setting, nullptr);
}

uint64_t ZVCameraPlayer::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void ZVCameraPlayer::setStatus(uint64_t status) {
  // Setting 1, 1, 2 from an initial 0 queues two calls, with 1 and then 2. The value is captured,
  // so a delayed call reports the change it was made for, even if the status has moved on.
  if (!store(&ZVCameraPlayer::status_, status)) return;
  report([status](ZVCameraPlayerDelegate& delegate, ZVCameraPlayer& player) {
    delegate.cameraPlayerDidUpdateStatus(player, status);
  });
}

ZVCameraPlayerVideoSize ZVCameraPlayer::naturalVideoSize() const {
  std::lock_guard lock(mutex_);
  return naturalVideoSize_;
}

void ZVCameraPlayer::setNaturalVideoSize(ZVCameraPlayerVideoSize size) {
  if (!store(&ZVCameraPlayer::naturalVideoSize_, size)) return;
  report([size](ZVCameraPlayerDelegate& delegate, ZVCameraPlayer& player) {
    delegate.cameraPlayerDidUpdateNaturalVideoSize(player, size);
  });
}

uint64_t ZVCameraPlayer::videoRotation() const {
  std::lock_guard lock(mutex_);
  return videoRotation_;
}

void ZVCameraPlayer::setVideoRotation(uint64_t rotation) {
  if (!store(&ZVCameraPlayer::videoRotation_, rotation)) return;
  report([rotation](ZVCameraPlayerDelegate& delegate, ZVCameraPlayer& player) {
    delegate.cameraPlayerDidUpdateVideoRotation(player, rotation);
  });
}

void ZVCameraPlayer::report(std::function<void(ZVCameraPlayerDelegate&, ZVCameraPlayer&)> call) {
  // The delegate is chosen when the call is queued, not when it runs, so one replaced in between
  // still receives it. The block holds the player and the delegate strongly until then.
  auto delegate = this->delegate();
  if (!delegate) return;
  auto self = shared_from_this();
  platform::DispatchQueue::main()->async([self, delegate, call = std::move(call)] { call(*delegate, *self); });
}

platform::ErrorPtr ZVCameraPlayer::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void ZVCameraPlayer::setError(platform::ErrorPtr error) {
  // Stored without a report; a client has to read the error itself.
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::shared_ptr<void> ZVCameraPlayer::videoView() const {
  std::lock_guard lock(mutex_);
  return videoView_;
}

void ZVCameraPlayer::setVideoView(std::shared_ptr<void> view) {
  std::lock_guard lock(mutex_);
  videoView_ = std::move(view);
}

std::shared_ptr<ZVCameraPlayerDelegate> ZVCameraPlayer::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraPlayer::setDelegate(std::weak_ptr<ZVCameraPlayerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}
