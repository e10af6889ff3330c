/*
 * Tracks a camera's firmware update state and starts or cancels an update by one of two routes: a
 * file given to a direct updater, or a command that starts a network update, followed by a status
 * command. The camera's raw OTA status is the source for both halves: mapped through a table it
 * becomes status_, whose changes go to the delegate on the main queue, and unmapped it tells which
 * route is running and so how to cancel. Instances come from create(), which also subscribes to
 * the camera's status changes. The status command factory is shared by all instances under its own
 * mutex.
 */
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdate.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVNetworkFirmwareUpdateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdateSteps.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterProvider.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVNetworkFirmwareUpdateStatusCommand.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// A function-local static, so it is ready even when a factory is registered during static
// initialisation.
std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The camera's BLE update-status reports follow a network update unless something else is registered.
ZVStatusCommandPtr makeNetworkUpdateStatusCommand(
    std::function<void(uint64_t percentage)> progress,
    std::function<void(const ZVStatusCommandPtr&, platform::ErrorPtr)> completion) {
  auto command = ZVNetworkFirmwareUpdateStatusCommand::create();
  command->setProgressBlock(std::move(progress));
  // Adapts the concrete command type to the ZVStatusCommandPtr that the factory's callers expect.
  command->setCompletionBlock(
      [completion = std::move(completion)](const std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand>& finished,
                                           const platform::ErrorPtr& error) {
        if (completion) completion(finished, error);
      });
  return command;
}

// Gives out a reference to the shared factory, so the caller must hold factoryMutex() while using
// it.
ZVCameraFirmwareUpdate::NetworkUpdateStatusCommandFactory& networkStatusFactory() {
  static ZVCameraFirmwareUpdate::NetworkUpdateStatusCommandFactory factory = makeNetworkUpdateStatusCommand;
  return factory;
}

platform::ErrorPtr noUpdater() {
  return ZVSDKError::unsupportedErrorWithMessage(std::string("This camera has no direct firmware update"));
}

}  // namespace

ZVCameraFirmwareUpdate::NetworkUpdateStatusCommandFactory ZVCameraFirmwareUpdate::registerNetworkUpdateStatusCommandClass(
    NetworkUpdateStatusCommandFactory factory) {
  std::lock_guard lock(factoryMutex());
  // The previous factory goes back to the caller, who can restore it later. An empty factory
  // switches following off: updateWithProgress then ends with an unsupported error once the camera
  // has accepted the start.
  return std::exchange(networkStatusFactory(), std::move(factory));
}

std::shared_ptr<ZVCameraFirmwareUpdate> ZVCameraFirmwareUpdate::create(const std::shared_ptr<ZVCamera>& camera) {
  auto feature = std::make_shared<ZVCameraFirmwareUpdate>(camera);
  // A separate step because weak_from_this() is still empty inside the constructor.
  feature->observeStatusChanges();
  return feature;
}

ZVCameraFirmwareUpdate::ZVCameraFirmwareUpdate(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) {
  // Seeds the status, so that the first notification is compared with the camera's state and not
  // with a default.
  status_ = firmwareUpdateStatusWithCameraOTAStatus(currentOTAStatus());
}

ZVCameraFirmwareUpdate::~ZVCameraFirmwareUpdate() {
  // Without a camera nothing was subscribed and observer_ holds no registration to remove.
  if (observing_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

uint64_t ZVCameraFirmwareUpdate::firmwareUpdateStatusWithCameraOTAStatus(uint64_t cameraStatus) {
  // Indexed by the raw status. Several raw values share a result: 2 and 7 both give 5, while 5, 10
  // and 11 give 7. A raw value past the end, such as 12, gives 0.
  static constexpr uint64_t kTable[] = {0, 1, 5, 2, 6, 7, 3, 5, 4, 6, 7, 7};
  return cameraStatus < std::size(kTable) ? kTable[cameraStatus] : 0;
}

void ZVCameraFirmwareUpdate::observeStatusChanges() {
  const auto camera = this->camera();
  if (!camera) return;
  std::weak_ptr<ZVCameraFirmwareUpdate> weak = weak_from_this();
  // The block holds the feature weakly, so the subscription does not keep it alive and its
  // destructor can unsubscribe.
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), camera, [weak](const platform::Notification& notification) {
        if (const auto self = weak.lock()) self->statusChanged(notification.userInfo);
      });
  observing_ = true;
}

void ZVCameraFirmwareUpdate::statusChanged(const platform::Value& userInfo) {
  const uint64_t before = status_.load();
  if (ZVCameraChangeContainsKey(userInfo, kZVCameraStatus_FwupdateOtaStatus)) {
    // The notification only says that the key changed; the value itself is read from the camera.
    status_.store(firmwareUpdateStatusWithCameraOTAStatus(currentOTAStatus()));
  }
  // Mapped values are compared, so a raw change from 10 to 11 stays silent: both are 7.
  if (status_.load() == before) return;
  std::weak_ptr<ZVCameraFirmwareUpdate> weak = weak_from_this();
  // The delegate is looked up when the block runs, so one set in the meantime gets the call, and a
  // feature released by then reports nothing.
  platform::DispatchQueue::main()->async([weak] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) delegate->cameraFirmwareUpdateStatusChanged(self);
  });
}

bool ZVCameraFirmwareUpdate::isSupported() const {
  const auto camera = this->camera();
  // Any one of the three update commands is enough.
  return camera && (camera->isCommandSupported(kZVCameraCommand_FwupdateDownloadFile) ||
                    camera->isCommandSupported(kZVCameraCommand_FirmwareUpdateV2) ||
                    camera->isCommandSupported(kZVCameraCommand_NetworkFwUpdate));
}

bool ZVCameraFirmwareUpdate::isUpdateRequired() const {
  const auto camera = this->camera();
  const auto info = camera ? camera->descriptor()->info() : nullptr;
  return info && info->isUpdateRequired();
}

bool ZVCameraFirmwareUpdate::isBatteryLowForUpdate() const {
  const auto camera = this->camera();
  // An unreachable camera counts as low, which keeps an update from being started on a guess.
  if (!camera) return true;
  // The camera's own verdict wins whenever it is present; the battery level is only the fallback.
  if (const auto okay = camera->valueForSettingsKey(kZVCameraStatus_SystemBattOkayForOta)) return !okay->toBool();
  return camera->batteryLevel() < 2;
}

bool ZVCameraFirmwareUpdate::isStorageAvailableForUpdate() const {
  const auto camera = this->camera();
  if (!camera) return false;
  uint64_t free = camera->freeSpaceRemaining().toUInt64();
  // Zero can also mean that no free space was reported, so it is estimated from the remaining
  // photos: 30 photos give 30 * 6667.667 + 12288, about 212318, which passes the default limit but
  // not that of models 50 and 51. With no photos left the 12288 fails every limit.
  if (free == 0) {
    const double estimate = camera->photosRemaining().toDouble() * 6667.667 + 12288;
    // Converting a negative double to an unsigned integer is undefined, hence the check.
    free = estimate > 0 ? static_cast<uint64_t>(estimate) : 0;
  }
  // The limits are strict: exactly 199999 is not enough for a default model.
  switch (camera->model()) {
    case 32:
    case 33:
      return free > 1199999;
    case 50:
    case 51:
      return free > 349999;
    default:
      return free > 199999;
  }
}

uint64_t ZVCameraFirmwareUpdate::currentOTAStatus() const {
  const auto camera = this->camera();
  const auto value = camera ? camera->valueForSettingsKey(kZVCameraStatus_FwupdateOtaStatus) : std::nullopt;
  // No camera and no value both read as 0, which counts as neither a network nor a direct update.
  return value ? value->toUInt64() : 0;
}

bool ZVCameraFirmwareUpdate::isNetworkFirmwareUpdateEnabled() const {
  const uint64_t status = currentOTAStatus();
  // These are raw camera values, not the mapped ones in status_. They do not overlap with the
  // direct pair, 6 and 7.
  return status == 1 || status == 2;
}

bool ZVCameraFirmwareUpdate::isDirectFirmwareUpdateEnabled() const {
  const uint64_t status = currentOTAStatus();
  return status == 6 || status == 7;
}

bool ZVCameraFirmwareUpdate::isEnabled() const { return isDirectFirmwareUpdateEnabled() || isNetworkFirmwareUpdateEnabled(); }

bool ZVCameraFirmwareUpdate::userCancelled() const {
  const auto camera = this->camera();
  const auto value = camera ? camera->valueForSettingsKey(kZVCameraStatus_FwupdateDownloadCancelRequestPending)
                            : std::nullopt;
  return value && value->toBool();
}

bool ZVCameraFirmwareUpdate::canUpdateOverNetwork() const {
  const auto camera = this->camera();
  return camera && camera->isCommandSupported(kZVCameraCommand_NetworkFwUpdate);
}

std::shared_ptr<ZVCameraFirmwareUpdateDelegate> ZVCameraFirmwareUpdate::delegate() const {
  std::lock_guard lock(mutex_);
  // The lock keeps this read from racing with setDelegate; the caller gets a strong reference that
  // outlives it.
  return delegate_.lock();
}

void ZVCameraFirmwareUpdate::setDelegate(std::weak_ptr<ZVCameraFirmwareUpdateDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

ZVCameraFirmwareUpdaterPtr ZVCameraFirmwareUpdate::firmwareUpdater() {
  std::lock_guard lock(mutex_);
  // Made on first use and then kept. A null answer is not remembered, so the provider is asked
  // again next time.
  if (!firmwareUpdater_) firmwareUpdater_ = ZVCameraFirmwareUpdaterProvider::firmwareUpdaterWithCamera(camera());
  return firmwareUpdater_;
}

void ZVCameraFirmwareUpdate::setFirmwareUpdater(ZVCameraFirmwareUpdaterPtr updater) {
  std::lock_guard lock(mutex_);
  // Setting null makes the next firmwareUpdater() call create a fresh one.
  firmwareUpdater_ = std::move(updater);
}

void ZVCameraFirmwareUpdate::updateWithURL(const platform::URL& fileURL, ProgressBlock progress, Completion completion) {
  const auto updater = firmwareUpdater();
  if (!updater) {
    if (completion) completion(noUpdater());
    return;
  }
  updater->updateWithURL(fileURL, std::move(progress), std::move(completion));
}

// Success of the start command does not call the completion; that comes when the status command
// finishes. A failed start, a lost camera or missing status support ends the call early.
void ZVCameraFirmwareUpdate::updateWithProgress(ProgressBlock progress, Completion completion) {
  const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(this->camera(), completion);
  if (!camera) return;
  const uint64_t option =
      ignoreFirmwareCatalog() ? ZVNetworkFirmwareUpdateCommand::kOptionStartForced : ZVNetworkFirmwareUpdateCommand::kOptionStart;
  // Held weakly so that a pending response does not keep the camera alive.
  std::weak_ptr<ZVCamera> weakCamera = camera;
  camera->processCommand(
      std::make_shared<ZVNetworkFirmwareUpdateCommand>(option),
      [weakCamera, progress = std::move(progress), completion = std::move(completion)](ZVCommandResponsePtr response) {
        if (response->error()) {
          if (completion) completion(response->error());
          return;
        }
        const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(weakCamera.lock(), completion);
        if (!camera) return;
        NetworkUpdateStatusCommandFactory factory;
        {
          // Copied under the lock and called after it, so a factory may itself register another
          // without deadlock.
          std::lock_guard lock(factoryMutex());
          factory = networkStatusFactory();
        }
        const auto manager = camera->statusUpdateManager();
        if (!factory || !manager) {
          // Started; this system has nothing that follows the camera's update reports.
          if (completion) {
            completion(ZVSDKError::unsupportedErrorWithMessage(std::string("Network firmware update status unavailable")));
          }
          return;
        }
        // With a total of 100 the percentage is the completed count: 40 reads as a fraction of
        // 0.4. The same object is passed to every progress call.
        auto overall = platform::Progress::create(100);
        // Weak, so that the status command's callback does not keep the manager alive.
        std::weak_ptr<ZVStatusUpdaterManager> weakManager = manager;
        auto command = factory(
            [overall, progress](uint64_t percentage) {
              overall->setCompletedUnitCount(static_cast<int64_t>(percentage));
              if (progress) progress(overall);
            },
            [weakManager, completion](const ZVStatusCommandPtr& statusCommand, platform::ErrorPtr error) {
              // Unregistered before the completion runs, so the finished command is already
              // withdrawn if the completion starts another update. The completion is called even
              // when the manager is gone.
              if (const auto manager = weakManager.lock()) manager->unregisterStatus(statusCommand);
              if (completion) completion(error);
            });
        if (command) manager->registerStatus(command);
      });
}

void ZVCameraFirmwareUpdate::cancelWithCompletion(Completion completion) {
  // The raw status picks the route, not which update method was called on this object, so an
  // update started elsewhere can be cancelled too.
  if (isDirectFirmwareUpdateEnabled()) {
    const auto updater = firmwareUpdater();
    if (!updater) {
      if (completion) completion(noUpdater());
      return;
    }
    updater->cancelWithCompletion(std::move(completion));
    return;
  }
  if (isNetworkFirmwareUpdateEnabled()) {
    const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(this->camera(), completion);
    if (!camera) return;
    camera->processCommand(std::make_shared<ZVNetworkFirmwareUpdateCommand>(ZVNetworkFirmwareUpdateCommand::kOptionCancel),
                           [completion = std::move(completion)](ZVCommandResponsePtr response) {
                             // The error is null when the camera accepted the cancel.
                             if (completion) completion(response->error());
                           });
    return;
  }
  // Reached for raw values outside both pairs, such as 0 or 3: the caller gets an error rather
  // than a silent success.
  if (completion) {
    completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed,
                                         std::string("Firmware update not started, nothing to cancel")));
  }
}
