#pragma once
// Keeps a camera's status and settings current over its HTTP control API (network type 0, over
// Wi-Fi or the USB-Ethernet link). It does not know what to fetch: each registered status
// command installs a poll task, and the updater runs every task on a repeating timer, one poll
// at a time, adapts the period to what the camera asks for (status 60, milliseconds) and to what
// the application sets, follows its own camera's access point, and reports a lost link to its
// delegate (the status updater manager).
//
// Threads: any thread may call it. Registration runs on the updater queue; ticks, snapshots and
// interval changes run on the timer queue, so they never interleave (a snapshot's completion runs
// there too); the link-loss report goes to the main queue. A poll task blocks the timer queue
// while its request runs: ticks that fall due meanwhile coalesce.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointState.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitorDelegate.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusPollTimer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateObserver.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

// Polling periods in nanoseconds: the default, and the slow one while media downloads run.
inline constexpr double kZVPollingInterval_Default = 5e8;
inline constexpr double kZVPollingInterval_Low = 6e9;

class ZVControlStatusUpdater final : public ZVStatusUpdater,
                                     public ZVNetworkMonitorDelegate,
                                     public ZVApplicationStateObserver,
                                     public std::enable_shared_from_this<ZVControlStatusUpdater> {
 public:
  // A poll task fills the status dictionary and the error for one poll.
  using TaskHandler = std::function<void(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater,
                                         platform::Value* status, platform::ErrorPtr* error)>;

  // The USB-Ethernet form: the link is up while address and port are set. `networkMonitor`
  // watches the camera's address from the host's interface; the updater becomes its delegate
  // and starts it.
  static std::shared_ptr<ZVControlStatusUpdater> statusUpdaterForEthernetWithHTTPClient(
      std::shared_ptr<ZVHTTPClient> httpClient, std::string remoteAddress, std::optional<int64_t> port,
      std::shared_ptr<ZVNetworkMonitor> networkMonitor);
  static std::shared_ptr<ZVControlStatusUpdater> statusUpdaterForEthernetWithHTTPClient(
      std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint, std::shared_ptr<ZVNetworkMonitor> networkMonitor);
  // The Wi-Fi form: also needs the camera's access point, available from the start when address
  // and port are given. A monitor is optional (this host offers none).
  static std::shared_ptr<ZVControlStatusUpdater> statusUpdaterForWiFiWithHTTPClient(
      std::shared_ptr<ZVHTTPClient> httpClient, std::optional<std::string> ipAddress, std::optional<int64_t> port,
      std::shared_ptr<ZVNetworkMonitor> networkMonitor = nullptr);
  // Neither link kind set; registers with the application-state center.
  static std::shared_ptr<ZVControlStatusUpdater> create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                        std::optional<std::string> ipAddress,
                                                        std::optional<int64_t> port);
  ~ZVControlStatusUpdater() override;

  // ZVStatusUpdater
  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  bool isEnabled() const override;
  void disable() override;
  bool canRegisterStatusWithIdentifier(std::string_view identifier) const override;
  void registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) override;
  void unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) override;
  void requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                       ZVStatusSnapshotCompletion completion) override;
  // Exactly kZVPollingInterval_Default clears the application's period, so the camera's own
  // status 60 counts again; any other value becomes the application's period.
  void setUpdateInterval(double interval) override;
  std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) override;
  void setCamera(const std::shared_ptr<const ZVCameraAccessPointState>& camera) override;

  const std::shared_ptr<ZVHTTPClient>& httpClient() const { return httpClient_; }
  // Cleared when the link is lost or the updater is disabled.
  // The camera's endpoint while the link stands; none once it is lost or was never given an address.
  std::optional<ZVCameraEndpoint> endpoint() const;
  std::optional<std::string> ipAddress() const;
  std::optional<int64_t> port() const;
  bool isAPAvailable() const { return apAvailable_.load(); }
  bool hasEthernetConnection() const { return ethernetConnection_.load(); }
  const std::shared_ptr<ZVNetworkMonitor>& networkMonitor() const { return networkMonitor_; }
  // The current period and the application's one (0 for none), nanoseconds.
  double timeInterval() const { return timeInterval_.load(); }
  double manualTimeInterval() const { return manualTimeInterval_.load(); }

  std::vector<std::shared_ptr<ZVStatusCommand>> registeredStatusCommands() const;
  // Called by the status commands from inside registration, on the updater queue.
  void setTaskHandler(TaskHandler taskHandler, std::string_view key);
  void removeTaskHandlerWithKey(std::string_view key);
  TaskHandler taskHandlerForKey(std::string_view key) const;
  // In installation order, with their keys.
  std::vector<std::pair<std::string, TaskHandler>> allTaskHandlers() const;

  void start();
  void stop();
  bool isRunning() const;
  // On the timer queue: see setUpdateInterval and the camera's status 60.
  void updatePollingInterval(double interval);
  // Clears address and port and reports the loss once; later calls do nothing.
  void disconnectAndNotify();

  // ZVApplicationStateObserver
  void applicationDidBecomeActive() override;
  // ZVNetworkMonitorDelegate: a change to unreachable ends the link.
  void networkDidChange(const std::shared_ptr<ZVNetworkMonitor>& monitor, bool reachable) override;

  const platform::DispatchQueuePtr& queue() const { return queue_; }
  const platform::DispatchQueuePtr& timerQueue() const { return timerQueue_; }
  const ZVStatusPollTimer& pollTimer() const { return timer_; }

 private:
  ZVControlStatusUpdater(std::shared_ptr<ZVHTTPClient> httpClient, std::optional<ZVCameraEndpoint> endpoint);
  static std::shared_ptr<ZVControlStatusUpdater> create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                        std::optional<ZVCameraEndpoint> endpoint);

  bool hasLink() const;
  void poll();
  void cameraStatusChanged(const platform::Notification& notification);
  void attachMonitor(std::shared_ptr<ZVNetworkMonitor> networkMonitor);

  const std::shared_ptr<ZVHTTPClient> httpClient_;
  mutable std::mutex mutex_;  // link, delegate, camera
  std::optional<ZVCameraEndpoint> endpoint_;
  std::weak_ptr<ZVStatusUpdaterDelegate> delegate_;
  std::weak_ptr<const ZVCameraAccessPointState> camera_;
  std::shared_ptr<ZVNetworkMonitor> networkMonitor_;  // set once, at creation

  // Registration runs in order on the updater queue; the two tables it changes are read by ticks
  // on the timer queue, so a lock of their own guards them (a tick never waits for the updater
  // queue, which may itself be waiting for that tick to end in stop()).
  const platform::DispatchQueuePtr queue_;
  mutable std::mutex tablesMutex_;
  std::vector<std::shared_ptr<ZVStatusCommand>> statusCommands_;
  std::vector<std::pair<std::string, TaskHandler>> taskHandlers_;

  const platform::DispatchQueuePtr timerQueue_;
  ZVStatusPollTimer timer_;
  std::atomic<double> timeInterval_{kZVPollingInterval_Default};
  std::atomic<double> manualTimeInterval_{0};

  std::atomic<bool> apAvailable_{false};
  std::atomic<bool> ethernetConnection_{false};
  platform::NotificationCenter::Token observer_ = 0;
};
