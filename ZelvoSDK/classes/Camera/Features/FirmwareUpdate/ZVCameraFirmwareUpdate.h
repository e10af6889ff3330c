#pragma once
// A camera's firmware update, as a client sees it: whether the camera can be updated and whether
// its battery and storage allow it now; a direct update (the host uploads the file, through the
// updater the camera's endpoint needs) or a network update (the camera fetches its firmware over
// the air; started and followed over BLE); cancelling either; and the update status, told to the
// delegate on the main queue whenever the camera's update status moves it.
//
// A camera feature: the camera's feature manager makes it on request and keeps it while the
// camera supports an update. It holds the camera weakly. Any thread may call it; `status` changes
// on the main queue, where the camera posts its status changes; completions and progress arrive
// where the camera's commands complete (no updater, or no camera any more: on the calling
// thread). A step that finds its camera gone ends the update or the cancel with SDK error 6.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdateDelegate.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdater.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"
#include "platform/foundation/NotificationCenter.h"

class ZVCameraFirmwareUpdate : public ZVCameraFeature, public std::enable_shared_from_this<ZVCameraFirmwareUpdate> {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFirmwareUpdate";

  using ProgressBlock = ZVCameraFirmwareUpdater::ProgressBlock;
  using Completion = ZVCameraFirmwareUpdater::Completion;

  // The status command that follows a network update over BLE: it reports the percentage and,
  // once, the end (none on success). Registered by the layer that builds it; without one a
  // network update can be started but not followed. Answers the factory it replaces.
  using NetworkUpdateStatusCommandFactory =
      std::function<ZVStatusCommandPtr(std::function<void(uint64_t percentage)> progress,
                                       std::function<void(const ZVStatusCommandPtr&, platform::ErrorPtr)> completion)>;
  static NetworkUpdateStatusCommandFactory registerNetworkUpdateStatusCommandClass(NetworkUpdateStatusCommandFactory factory);

  // Made by the feature manager (registered when the library loads).
  static std::shared_ptr<ZVCameraFirmwareUpdate> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVCameraFirmwareUpdate() override;

  // The camera's update status number to the feature's (1→1, 2→5, 3→2, 4→6, 5→7, 6→3, 7→5,
  // 8→4, 9→6, 10→7, 11→7, anything else 0).
  static uint64_t firmwareUpdateStatusWithCameraOTAStatus(uint64_t cameraStatus);

  // The camera lists the first- or second-generation upload, or the network update.
  bool isSupported() const override;
  bool isUpdateRequired() const;
  bool isBatteryLowForUpdate() const;
  bool isStorageAvailableForUpdate() const;
  // A direct or a network update is running.
  bool isEnabled() const;
  // The camera's update status is 1 or 2.
  bool isNetworkFirmwareUpdateEnabled() const;
  // The camera's update status is 6 or 7.
  bool isDirectFirmwareUpdateEnabled() const;
  bool userCancelled() const;
  bool canUpdateOverNetwork() const;
  // The camera's update status number; 0 when it reports none.
  uint64_t currentOTAStatus() const;

  // A direct update with the file `fileURL` names; SDK error 7 when the camera has no updater.
  void updateWithURL(const platform::URL& fileURL, ProgressBlock progress, Completion completion);
  // A network update (BLE): the forced start when ignoreFirmwareCatalog is set.
  void updateWithProgress(ProgressBlock progress, Completion completion);
  // Cancels the running update; SDK error 5 "Firmware update not started, nothing to cancel"
  // when none runs, SDK error 7 when a direct one runs on a camera without an updater.
  void cancelWithCompletion(Completion completion);

  uint64_t status() const { return status_.load(); }
  void setStatus(uint64_t status) { status_.store(status); }
  std::shared_ptr<ZVCameraFirmwareUpdateDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraFirmwareUpdateDelegate> delegate);
  bool ignoreFirmwareCatalog() const { return ignoreFirmwareCatalog_.load(); }
  void setIgnoreFirmwareCatalog(bool ignore) { ignoreFirmwareCatalog_.store(ignore); }
  // Made on first use by ZVCameraFirmwareUpdaterProvider.
  ZVCameraFirmwareUpdaterPtr firmwareUpdater();
  void setFirmwareUpdater(ZVCameraFirmwareUpdaterPtr updater);

  // Public for make_shared; made through create().
  explicit ZVCameraFirmwareUpdate(const std::shared_ptr<ZVCamera>& camera);

 private:
  void observeStatusChanges();
  void statusChanged(const platform::Value& userInfo);

  std::atomic<uint64_t> status_{0};
  std::atomic<bool> ignoreFirmwareCatalog_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraFirmwareUpdateDelegate> delegate_;
  ZVCameraFirmwareUpdaterPtr firmwareUpdater_;
  platform::NotificationCenter::Token observer_{};
  bool observing_ = false;
};
