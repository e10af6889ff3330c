/*
 * Lets a test drive a status updater manager without a camera or a network. The test scripts
 * replies by command identifier, lets the manager use the fake updater, and then reads back the
 * log of what was asked. Snapshot completions arrive later on the main queue, so that queue must
 * run before results are checked. A lost link or a network change is triggered by hand and reaches
 * the delegate at once, on the calling thread. The updater and the monitor hold their delegates
 * weakly, so the test has to keep them alive.
 */
#pragma once
// Stand-ins for the status updater manager's tests: an updater that records what it is asked and
// answers snapshots as scripted (on the main queue, later), a status command with a chosen
// identifier, and a manager delegate that records its calls.

#include <atomic>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointState.h"
#include "ZelvoSDK/classes/Camera/Status/ZVCameraWiFiMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitorDelegate.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterConfig.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterDelegate.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManagerDelegate.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"
#include "platform/dispatch/DispatchQueue.h"

namespace status_test {

class FakeStatusCommand final : public ZVStatusCommandBase {
 public:
  explicit FakeStatusCommand(std::string_view identifier) : identifier_(identifier) {}
  std::string_view identifier() const override { return identifier_; }

 private:
  // A view, not a copy: the characters must outlive the command, so pass a literal or a constant
  // and not a temporary string.
  std::string_view identifier_;
};

class FakeStatusUpdater final : public ZVStatusUpdater, public std::enable_shared_from_this<FakeStatusUpdater> {
 public:
  // Both fields go to the completion as they are. A default reply has no error, so it counts as a
  // success with a null status.
  struct Reply {
    platform::ErrorPtr error;
    platform::Value status;
  };

  explicit FakeStatusUpdater(ZVNetworkType networkType) : networkType_(networkType) {}

  ZVNetworkType networkType() const override { return networkType_; }
  bool isEnabled() const override {
    std::lock_guard lock(mutex_);
    return enabled_;
  }
  void setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
  }
  // Counts each call, even when already disabled; setEnabled(false) turns the updater off without
  // counting.
  void disable() override {
    std::lock_guard lock(mutex_);
    ++disableCalls_;
    enabled_ = false;
  }
  // Looks in the real configuration tables, so an invented identifier is refused; a network type
  // other than BLE uses the Wi-Fi table. It takes no lock itself because isEnabled does, and the
  // mutex is not recursive.
  bool canRegisterStatusWithIdentifier(std::string_view identifier) const override {
    const auto& table = networkType_ == ZVNetworkTypeBLE ? ZVStatusUpdaterConfig::supportedBLEStatusCommands()
                                                         : ZVStatusUpdaterConfig::supportedWiFiStatusCommands();
    return isEnabled() && table.contains(identifier);
  }
  // Logs the call without checking whether the updater is enabled or supports the command, so
  // tests see just what the manager asked for.
  void registerStatus(const ZVStatusCommandPtr& command) override {
    std::lock_guard lock(mutex_);
    events_.push_back("register " + std::string(command->identifier()));
  }
  void unregisterStatus(const ZVStatusCommandPtr& command) override {
    std::lock_guard lock(mutex_);
    events_.push_back("unregister " + std::string(command->identifier()));
  }
  void requestSnapshot(const ZVStatusCommandPtr& command, ZVStatusSnapshotCompletion completion) override {
    Reply reply;
    {
      // Held only while logging and choosing the reply, and released before anything is
      // dispatched.
      std::lock_guard lock(mutex_);
      events_.push_back("snapshot " + std::string(command->identifier()));
      // The reply stays in the table, so repeated requests get the same one. An identifier without
      // a script fails with code 1.
      if (auto found = replies_.find(std::string(command->identifier())); found != replies_.end()) {
        reply = found->second;
      } else {
        reply.error = platform::Error::make("test", 1);
      }
    }
    // A request without a completion is still logged.
    if (!completion) return;
    // The block has its own copies of the completion and the reply, so a later script call or the
    // end of the updater does not change what arrives.
    platform::DispatchQueue::main()->async([completion, reply] { completion(reply.error, reply.status); });
  }
  void setUpdateInterval(double interval) override {
    std::lock_guard lock(mutex_);
    intervals_.push_back(interval);
  }
  std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const override {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) override {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }
  void setCamera(const std::shared_ptr<const ZVCameraAccessPointState>& camera) override {
    std::lock_guard lock(mutex_);
    camera_ = camera;
  }
  std::shared_ptr<const ZVCameraAccessPointState> camera() const {
    std::lock_guard lock(mutex_);
    return camera_.lock();
  }

  void script(std::string_view identifier, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[std::string(identifier)] = std::move(reply);
  }
  // Empties the log as it returns it, so each check sees just the events since the last one.
  std::vector<std::string> takeEvents() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  int disableCalls() const {
    std::lock_guard lock(mutex_);
    return disableCalls_;
  }
  std::vector<double> intervals() const {
    std::lock_guard lock(mutex_);
    return intervals_;
  }
  // What the updater would do on losing its link.
  void reportDisconnect() {
    // delegate() has released the mutex by the time of this call, so the delegate may call back
    // into the updater. shared_from_this requires the updater to be owned by a shared_ptr.
    if (auto d = delegate()) d->statusUpdaterDidDisconnect(shared_from_this());
  }

 private:
  const ZVNetworkType networkType_;
  mutable std::mutex mutex_;
  bool enabled_ = true;
  int disableCalls_ = 0;
  std::vector<std::string> events_;
  std::vector<double> intervals_;
  std::map<std::string, Reply> replies_;
  std::weak_ptr<ZVStatusUpdaterDelegate> delegate_;
  // Weak, so camera() returns null once the test lets go of the state it passed in.
  std::weak_ptr<const ZVCameraAccessPointState> camera_;
};

// Records the manager's delegate calls as "register <network>" / "unregister <network>", with
// whether the manager was active at the time. Called on the main queue only.
class RecordingManagerDelegate : public ZVStatusUpdaterManagerDelegate {
 public:
  void statusUpdaterManagerDidRegisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>& manager,
                                                    const ZVStatusUpdaterPtr& updater) override {
    // The network type is written as its enum number. Each callback adds one entry to both lists,
    // so equal indexes belong to the same call.
    calls.push_back("register " + std::to_string(updater->networkType()));
    activeAtCall.push_back(manager->isActive());
  }
  void statusUpdaterManagerDidUnregisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>& manager,
                                                      const ZVStatusUpdaterPtr& updater) override {
    calls.push_back("unregister " + std::to_string(updater->networkType()));
    activeAtCall.push_back(manager->isActive());
  }

  std::vector<std::string> calls;
  std::vector<bool> activeAtCall;
};

// A camera description with just these settings (identifier, key path).
inline std::shared_ptr<ZVCameraDescriptor> descriptorWithSettings(
    std::initializer_list<std::pair<const char*, const char*>> settings) {
  auto descriptor = ZVCameraDescriptor::create();
  ZVCameraDescriptor::Settings table;
  for (const auto& [identifier, keyPath] : settings) {
    // The identifier is also passed as the third argument. If one is listed twice, the later entry
    // replaces the earlier.
    table[identifier] = ZVCameraSetting::cameraSettingWithIdentifier(identifier, keyPath, identifier);
  }
  descriptor->setSettings(table);
  return descriptor;
}

// A link monitor driven by hand, standing in for the discovery layer's: it reports a change with
// the reachability the test gives. While it has an SSID it is a Wi-Fi monitor still joined.
class FakeNetworkMonitor final : public ZVCameraWiFiMonitor, public std::enable_shared_from_this<FakeNetworkMonitor> {
 public:
  bool isRunning() const override { return running; }
  void start() override { running = true; }
  void stop() override { running = false; }
  std::shared_ptr<ZVNetworkMonitorDelegate> delegate() const override {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<ZVNetworkMonitorDelegate> delegate) override {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }
  std::optional<std::string> SSID() const override {
    std::lock_guard lock(mutex_);
    return ssid_;
  }
  void setSSID(std::optional<std::string> ssid) {
    std::lock_guard lock(mutex_);
    ssid_ = std::move(ssid);
  }
  // Reports whether or not the monitor is running and leaves the SSID alone, so a test sets the
  // SSID first if the delegate is to see the new one.
  void change(bool reachable) {
    if (auto d = delegate()) d->networkDidChange(shared_from_this(), reachable);
  }

  // Atomic because it is read and written without the mutex that guards the other fields.
  std::atomic<bool> running{false};

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<ZVNetworkMonitorDelegate> delegate_;
  std::optional<std::string> ssid_;
};

}  // namespace status_test
