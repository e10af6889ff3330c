#pragma once
// Keeps status current for a camera that speaks the legacy HTTP protocol through its Wi-Fi
// accessory (network type 0): one poll task, installed by the standard status command, runs on a
// repeating timer, one poll at a time, through the updater's legacy command sender; a lost link
// goes to the delegate (the status updater manager). The twin of ZVControlStatusUpdater without
// task table, camera-requested period or access-point tracking.
//
// Threads: any thread may call it. Registration runs in order on the updater's queue; polls,
// snapshots and interval changes run on the timer queue; snapshot completions and the link-loss
// report go to the main queue.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitorDelegate.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusPollTimer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateObserver.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVLegacyStatusUpdater final : public ZVStatusUpdater,
                                    public ZVNetworkMonitorDelegate,
                                    public ZVApplicationStateObserver,
                                    public std::enable_shared_from_this<ZVLegacyStatusUpdater> {
 public:
  using TaskHandler = std::function<void(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater,
                                         platform::Value* status, platform::ErrorPtr* error)>;

  // Registers with the application-state center. A monitor is optional (this host offers none);
  // the updater becomes its delegate and runs it while polling.
  static std::shared_ptr<ZVLegacyStatusUpdater> create(std::shared_ptr<ZVLegacyCommandSender> commandSender,
                                                       std::shared_ptr<ZVNetworkMonitor> networkMonitor = nullptr);
  ~ZVLegacyStatusUpdater() override;

  // ZVStatusUpdater
  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  bool isEnabled() const override;
  void disable() override;
  bool canRegisterStatusWithIdentifier(std::string_view identifier) const override;
  void registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) override;
  void unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) override;
  void requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                       ZVStatusSnapshotCompletion completion) override;
  void setUpdateInterval(double interval) override;
  std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) override;

  // None once the link is lost or the updater is disabled.
  std::shared_ptr<ZVLegacyCommandSender> commandSender() const;
  const std::shared_ptr<ZVNetworkMonitor>& networkMonitor() const { return networkMonitor_; }
  double timeInterval() const { return timeInterval_.load(); }

  std::vector<std::shared_ptr<ZVStatusCommand>> registeredStatusCommands() const;
  TaskHandler taskHandler() const;
  // The one poll task; none clears it.
  void setTaskHandler(TaskHandler taskHandler);

  void start();
  void stop();
  bool isRunning() const;

  // ZVApplicationStateObserver
  void applicationDidBecomeActive() override;
  // ZVNetworkMonitorDelegate: a change to unreachable ends the link, reported once.
  void networkDidChange(const std::shared_ptr<ZVNetworkMonitor>& monitor, bool reachable) override;

  const platform::DispatchQueuePtr& queue() const { return queue_; }
  const platform::DispatchQueuePtr& timerQueue() const { return timerQueue_; }
  const ZVStatusPollTimer& pollTimer() const { return timer_; }

 private:
  ZVLegacyStatusUpdater(std::shared_ptr<ZVLegacyCommandSender> commandSender,
                        std::shared_ptr<ZVNetworkMonitor> networkMonitor);

  void poll();

  mutable std::mutex mutex_;  // sender, delegate, task
  std::shared_ptr<ZVLegacyCommandSender> commandSender_;
  std::weak_ptr<ZVStatusUpdaterDelegate> delegate_;
  TaskHandler taskHandler_;
  const std::shared_ptr<ZVNetworkMonitor> networkMonitor_;

  // Changes to the command list run as barrier blocks, in order; a lock of its own guards the
  // list for readers, who never wait for a barrier that may be waiting for a poll.
  const platform::DispatchQueuePtr queue_;
  mutable std::mutex commandsMutex_;
  std::vector<std::shared_ptr<ZVStatusCommand>> statusCommands_;

  const platform::DispatchQueuePtr timerQueue_;
  ZVStatusPollTimer timer_;
  std::atomic<double> timeInterval_{5e8};
};
