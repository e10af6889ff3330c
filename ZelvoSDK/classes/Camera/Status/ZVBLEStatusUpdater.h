#pragma once
// Serves network type 1 (BLE). It does not poll: each attached status command enables the
// camera's notifications for what it follows. The updater keeps the list of attached commands,
// re-attaches them when the peripheral connects again, runs snapshot requests one at a time and
// reports a link lost with an error to its delegate (the status updater manager).
//
// Threads: any thread may call it. Attaching and detaching run in order as barrier blocks of the
// commands queue, and the commands' registration runs inside them; snapshots run one at a time
// on the snapshot queue and complete on the main queue. The peripheral's connect and disconnect
// notifications arrive on the main queue, and so does the link-loss report.

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

class ZVBLEStatusUpdater final : public ZVStatusUpdater, public std::enable_shared_from_this<ZVBLEStatusUpdater> {
 public:
  // How long disable() waits for the peripheral to disconnect, in seconds.
  static constexpr double kDisconnectTimeout = 5.0;

  static std::shared_ptr<ZVBLEStatusUpdater> create(std::shared_ptr<ZVBLEPeripheral> peripheral);
  ~ZVBLEStatusUpdater() override;

  // ZVStatusUpdater
  ZVNetworkType networkType() const override { return ZVNetworkTypeBLE; }
  bool isEnabled() const override { return peripheral_ != nullptr; }
  // Asks the peripheral to disconnect and waits up to kDisconnectTimeout (on the clock) for it.
  // The command list stays as it is.
  // Call it off the main queue, where the disconnect completes.
  void disable() override;
  bool canRegisterStatusWithIdentifier(std::string_view identifier) const override;
  void registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) override;
  void unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) override;
  void requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                       ZVStatusSnapshotCompletion completion) override;
  // BLE has no polling period.
  void setUpdateInterval(double) override {}
  std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) override;

  const std::shared_ptr<ZVBLEPeripheral>& peripheral() const { return peripheral_; }
  bool isDisconnecting() const { return disconnecting_.load(); }
  std::vector<std::shared_ptr<ZVStatusCommand>> registeredStatusCommands() const;
  // Re-attaches: detaches every listed command, then attaches each again, in order.
  void registerStatus();

  void peripheralDidConnect(const platform::Notification& notification);
  void peripheralDidDisconnect(const platform::Notification& notification);

  const platform::DispatchQueuePtr& statusCommandsQueue() const { return statusCommandsQueue_; }
  const platform::DispatchQueuePtr& requestSnapshotQueue() const { return requestSnapshotQueue_; }

 private:
  explicit ZVBLEStatusUpdater(std::shared_ptr<ZVBLEPeripheral> peripheral);
  std::string peripheralName() const;

  const std::shared_ptr<ZVBLEPeripheral> peripheral_;
  mutable std::mutex mutex_;  // delegate
  std::weak_ptr<ZVStatusUpdaterDelegate> delegate_;
  const platform::DispatchQueuePtr statusCommandsQueue_;
  std::vector<std::shared_ptr<ZVStatusCommand>> statusCommands_;  // on statusCommandsQueue_
  const platform::DispatchQueuePtr requestSnapshotQueue_;
  std::atomic<bool> disconnecting_{false};
  std::vector<platform::NotificationCenter::Token> observers_;
};
