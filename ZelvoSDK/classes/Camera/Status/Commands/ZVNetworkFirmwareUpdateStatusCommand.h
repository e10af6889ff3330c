#pragma once
// Follows an update the camera downloads and installs by itself: over BLE it registers for the
// camera's update-status notifications (state and percentage), reports each percentage to the
// progress block and finishes once: with the camera's update error, with SDK error 5 for a failed
// download or verification, or with no error when the update is ready. The paired device's
// states (6 to 10) never finish it. The firmware update feature sets the blocks, registers the
// command after a successful start and unregisters it when the completion has run.
//
// Threads: registration runs on the BLE updater's commands queue; notifications, the
// registration's answer and both blocks run on the main queue. The blocks are guarded by a mutex.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBLEStatusRegistration.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkFirmwareUpdateStatus.h"

class ZVNetworkFirmwareUpdateStatusCommand final
    : public ZVStatusCommandBase,
      public std::enable_shared_from_this<ZVNetworkFirmwareUpdateStatusCommand> {
 public:
  using ProgressBlock = std::function<void(uint64_t percentage)>;
  using CompletionBlock = std::function<void(const std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand>& command,
                                             const platform::ErrorPtr& error)>;

  static std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand> create();

  std::string_view identifier() const override { return kZVCameraCommand_NetworkFirmwareUpdateStatus; }

  void setProgressBlock(ProgressBlock progressBlock);
  void setCompletionBlock(CompletionBlock completionBlock);

  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;

  void enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater);
  void disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral);
  // Registers (or unregisters) for the state and percentage; a failed registration is ignored.
  void sendRegistrationRequestWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable);

  // Processes one update status: finishes on an error or a final state, then reports the
  // percentage unless the status carried an error.
  void notifyFirmwareUpdateStatusChange(const ZVNetworkFirmwareUpdateStatus& status);
  // SDK error 5 for a failed download (3) or verification (4); none for any other state.
  static platform::ErrorPtr errorWithOTAState(int64_t state);

 private:
  ZVNetworkFirmwareUpdateStatusCommand();

  // Calls the completion block, if set, and clears it, so that it runs at most once.
  void finish(const platform::ErrorPtr& error);
  // Runs a notification or an answer through the status processing.
  void handle(const platform::Value& data, const platform::ErrorPtr& error);
  // Hands a notification's or an answer's data to handle(), while the command lives.
  ZVBLEStatusRegistration::DataHandler statusHandler();

  ZVBLEStatusRegistration registration_;
  std::mutex mutex_;
  ProgressBlock progressBlock_;      // guarded by mutex_
  CompletionBlock completionBlock_;  // guarded by mutex_
};
