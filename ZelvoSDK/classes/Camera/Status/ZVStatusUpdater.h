#pragma once
// One source of a camera's status and settings, for one network type: the HTTP control API or
// legacy poller (Wi-Fi, 0) or the BLE notification updater (1). Status commands say what to
// fetch; the updater carries them. Any thread may call it: registration and snapshots run on the
// updater's own queues, and each updater's header says where its snapshot completions run.

#include <functional>
#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraAccessPointState;
class ZVStatusCommand;
class ZVStatusUpdaterDelegate;

// A snapshot's outcome: an error, or a dictionary with a "status" and a "settings" dictionary.
using ZVStatusSnapshotCompletion = std::function<void(const platform::ErrorPtr& error, const platform::Value& status)>;

// The snapshot dictionary's two keys.
inline constexpr std::string_view kZVStatusSnapshotStatusKey = "status";
inline constexpr std::string_view kZVStatusSnapshotSettingsKey = "settings";

class ZVStatusUpdater {
 public:
  virtual ~ZVStatusUpdater() = default;

  virtual ZVNetworkType networkType() const = 0;
  // Whether the updater still has a live link.
  virtual bool isEnabled() const = 0;
  // Drops the link and unregisters every registered status command.
  virtual void disable() = 0;
  // Enabled, and the identifier is in the updater's support table.
  virtual bool canRegisterStatusWithIdentifier(std::string_view identifier) const = 0;
  // Starts or stops serving a status command, asynchronously. A command registered twice is
  // served once.
  virtual void registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) = 0;
  virtual void unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) = 0;
  // Runs the command once; a null completion is not called.
  virtual void requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                               ZVStatusSnapshotCompletion completion) = 0;
  // The polling period in nanoseconds.
  virtual void setUpdateInterval(double interval) = 0;

  virtual std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) = 0;

  // The camera this updater serves, held weakly; the manager passes it on. An updater that
  // follows the camera's own state (the Wi-Fi poller follows its access point) looks only at
  // this camera's notifications.
  virtual void setCamera(const std::shared_ptr<const ZVCameraAccessPointState>& /*camera*/) {}
};

using ZVStatusUpdaterPtr = std::shared_ptr<ZVStatusUpdater>;
