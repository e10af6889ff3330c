#pragma once
// Sits between a camera and its status updaters: keeps at most one updater per network type,
// routes each status command to the updater that can carry it (BLE first, then Wi-Fi), moves the
// commands when updaters come and go, merges snapshot replies, forwards polling-interval changes
// and tells its delegate (the camera) when an updater was added or lost.
//
// Any thread may call it, also from inside one of its own operations: every public operation
// runs its body on the manager's serial queue (in place when already there) and returns once
// the manager's tables are updated; the updaters' own work goes on asynchronously. Delegate
// calls and snapshot completions arrive on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointState.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterDelegate.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManagerDelegate.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVStatusUpdaterManager final : public ZVStatusUpdaterDelegate,
                                     public std::enable_shared_from_this<ZVStatusUpdaterManager> {
 public:
  static std::shared_ptr<ZVStatusUpdaterManager> create();

  std::shared_ptr<ZVStatusUpdaterManagerDelegate> delegate() const;
  // The delegate is the camera: when it also answers for its access-point state, every updater,
  // present and future, is told that it serves this camera.
  void setDelegate(std::weak_ptr<ZVStatusUpdaterManagerDelegate> delegate);

  // Network types that must all have an updater for the camera to count as connected; none
  // means any one updater will do.
  std::optional<std::vector<int64_t>> requiredNetworks() const;
  void setRequiredNetworks(std::optional<std::vector<int64_t>> requiredNetworks);

  // Stores the updater under its network type and becomes its delegate. An updater replaced by
  // another one of its type is detached (its commands unregistered, its delegate cleared) but
  // not disabled, so a link the two share stays up; the same updater again changes nothing. A
  // BLE updater takes every command it can carry off the Wi-Fi updater. Null is ignored.
  void registerStatusUpdater(const ZVStatusUpdaterPtr& statusUpdater);
  bool isStatusUpdaterRegistered(int64_t networkType) const;
  bool isNetworkRequired(int64_t networkType) const;
  // Every required network has an updater; without required networks, any updater is there.
  bool isActive() const;

  bool canRegisterStatusWithIdentifier(std::string_view identifier) const;
  // The first updater that can carry the identifier: the preferred network's, then BLE, then
  // Wi-Fi; null when none can.
  ZVStatusUpdaterPtr statusUpdaterWithStatusIdentifier(std::string_view identifier,
                                                       int64_t preferredNetwork = ZVNetworkTypeNone) const;

  // Remembers the command (also when no updater can carry it yet) and registers it with the
  // updater that can. Null is ignored.
  void registerStatus(const ZVStatusCommandPtr& statusCommand);
  // Unregisters it from every updater and forgets every registration of it.
  void unregisterStatus(const ZVStatusCommandPtr& statusCommand);
  void registerAllStatusCommandsWithUpdater(const ZVStatusUpdaterPtr& statusUpdater);
  void unregisterAllStatusCommandsWithUpdater(const ZVStatusUpdaterPtr& statusUpdater);

  // Runs each command once on the updater that can carry it, Wi-Fi first, and merges the
  // successful replies key by key (later replies win). The completion runs on the main queue
  // with the merged dictionary, or SDK error 5 "snapshot request failed" when nothing succeeded.
  void requestSnapshot(const std::vector<ZVStatusCommandPtr>& statusCommands, ZVStatusSnapshotCompletion completion);

  // Nanoseconds, forwarded unchanged to every updater.
  void setUpdateInterval(double interval);
  // Forgets every updater, then disables each; the commands stay remembered. A BLE updater's
  // disable waits up to 5 seconds for its peripheral to disconnect (on the main queue), so call
  // this off the main queue. The manager's queue is not held meanwhile.
  void deactivate();

  // The registered updaters and commands, for inspection.
  std::vector<ZVStatusUpdaterPtr> statusUpdaters() const;
  std::vector<ZVStatusCommandPtr> statusCommands() const;

  // ZVStatusUpdaterDelegate: the lost updater is removed, its commands unregistered, and, when
  // its network is not required, moved to the remaining updater that can carry them.
  void statusUpdaterDidDisconnect(const ZVStatusUpdaterPtr& statusUpdater) override;

 private:
  ZVStatusUpdaterManager();

  void runSynchronouslyOnQueue(const std::function<void()>& block) const;
  // On the queue.
  ZVStatusUpdaterPtr updaterForNetwork(int64_t networkType) const;
  ZVStatusUpdaterPtr lookUpUpdater(std::string_view identifier, int64_t preferredNetwork) const;
  void registerAllLocked(const ZVStatusUpdaterPtr& statusUpdater) const;
  void unregisterAllLocked(const ZVStatusUpdaterPtr& statusUpdater) const;
  void notifyDelegate(const ZVStatusUpdaterPtr& statusUpdater, bool registered);

  const platform::DispatchQueuePtr queue_;
  // On the queue.
  std::weak_ptr<ZVStatusUpdaterManagerDelegate> delegate_;
  std::weak_ptr<const ZVCameraAccessPointState> camera_;
  std::optional<std::vector<int64_t>> requiredNetworks_;
  // Ordered by network type, at most one each.
  std::vector<std::pair<int64_t, ZVStatusUpdaterPtr>> statusUpdaters_;
  std::vector<ZVStatusCommandPtr> statusCommands_;
};
