/*
 * Runs the poll tasks that status commands install, and keeps the timer going while at least one
 * command is registered. Registering puts a command in the list, lets it install its task and then
 * starts the timer; removing the last one stops it. Each tick copies the task table, runs the
 * tasks and may take a new period from a reply. Losing the link clears the endpoint, which
 * disables the updater and makes the loss report happen once. One mutex guards endpoint, delegate
 * and camera, another the two tables.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"

#include <algorithm>
#include <cmath>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointChange.h"
#include "ZelvoSDK/classes/Camera/Status/ZVCameraWiFiMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterConfig.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterDelegate.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateNotificationCenter.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

// The camera's next-poll status id (milliseconds), read straight from the reply.
constexpr std::string_view kNextPollStatusId = "60";

}  // namespace

std::shared_ptr<ZVControlStatusUpdater> ZVControlStatusUpdater::create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                                       std::optional<std::string> ipAddress,
                                                                       std::optional<int64_t> port) {
  std::optional<ZVCameraEndpoint> endpoint;
  // Without an address there is no endpoint at all, even if a port was given, and the updater
  // starts disabled.
  if (ipAddress) endpoint.emplace(std::move(*ipAddress), port);
  return create(std::move(httpClient), std::move(endpoint));
}

std::shared_ptr<ZVControlStatusUpdater> ZVControlStatusUpdater::create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                                       std::optional<ZVCameraEndpoint> endpoint) {
  auto updater =
      std::shared_ptr<ZVControlStatusUpdater>(new ZVControlStatusUpdater(std::move(httpClient), std::move(endpoint)));
  // Registration with both centers needs a shared_ptr to the updater, so it follows construction
  // instead of being part of it.
  ZVApplicationStateNotificationCenter::defaultCenter().registerObserver(updater);
  std::weak_ptr<ZVControlStatusUpdater> weak = updater;
  // The null object accepts the notification from any sender; cameraStatusChanged passes its own
  // camera along to pick out the changes that concern it.
  updater->observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), nullptr, [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) self->cameraStatusChanged(notification);
      });
  return updater;
}

std::shared_ptr<ZVControlStatusUpdater> ZVControlStatusUpdater::statusUpdaterForEthernetWithHTTPClient(
    std::shared_ptr<ZVHTTPClient> httpClient, std::string remoteAddress, std::optional<int64_t> port,
    std::shared_ptr<ZVNetworkMonitor> networkMonitor) {
  return statusUpdaterForEthernetWithHTTPClient(std::move(httpClient), ZVCameraEndpoint(std::move(remoteAddress), port),
                                                std::move(networkMonitor));
}

std::shared_ptr<ZVControlStatusUpdater> ZVControlStatusUpdater::statusUpdaterForEthernetWithHTTPClient(
    std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint, std::shared_ptr<ZVNetworkMonitor> networkMonitor) {
  auto updater = create(std::move(httpClient), std::optional<ZVCameraEndpoint>(std::move(endpoint)));
  // Set before the monitor starts, so a callback that arrives at once already sees the Ethernet
  // link.
  updater->ethernetConnection_.store(true);
  updater->attachMonitor(std::move(networkMonitor));
  return updater;
}

std::shared_ptr<ZVControlStatusUpdater> ZVControlStatusUpdater::statusUpdaterForWiFiWithHTTPClient(
    std::shared_ptr<ZVHTTPClient> httpClient, std::optional<std::string> ipAddress, std::optional<int64_t> port,
    std::shared_ptr<ZVNetworkMonitor> networkMonitor) {
  auto updater = create(std::move(httpClient), std::move(ipAddress), port);
  // The access point counts as available from the start only if the endpoint is reachable; later
  // notifications overwrite the flag.
  updater->apAvailable_.store(updater->hasLink());
  updater->attachMonitor(std::move(networkMonitor));
  return updater;
}

// timer_ is built on timerQueue_, so timerQueue_ must stay declared before it in the class:
// members are initialized in declaration order.
ZVControlStatusUpdater::ZVControlStatusUpdater(std::shared_ptr<ZVHTTPClient> httpClient,
                                               std::optional<ZVCameraEndpoint> endpoint)
    : httpClient_(std::move(httpClient)),
      endpoint_(std::move(endpoint)),
      queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.status.updater.control")),
      timerQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.status.updater.control.timer")),
      timer_(timerQueue_) {}

ZVControlStatusUpdater::~ZVControlStatusUpdater() {
  platform::NotificationCenter::defaultCenter().removeObserver(observer_);
  if (networkMonitor_) {
    networkMonitor_->stop();
    networkMonitor_->setDelegate({});
  }
}

void ZVControlStatusUpdater::attachMonitor(std::shared_ptr<ZVNetworkMonitor> networkMonitor) {
  if (!networkMonitor) return;
  // The delegate is set before start() so that an early change isn't missed. The pointer is moved
  // into the member last because both calls still need it.
  networkMonitor->setDelegate(weak_from_this());
  networkMonitor->start();
  networkMonitor_ = std::move(networkMonitor);
}

bool ZVControlStatusUpdater::hasLink() const {
  std::lock_guard lock(mutex_);
  return endpoint_ && endpoint_->isReachable();
}

std::optional<ZVCameraEndpoint> ZVControlStatusUpdater::endpoint() const {
  std::lock_guard lock(mutex_);
  return endpoint_;
}

std::optional<std::string> ZVControlStatusUpdater::ipAddress() const {
  std::lock_guard lock(mutex_);
  return endpoint_ ? std::optional<std::string>(endpoint_->address()) : std::nullopt;
}

std::optional<int64_t> ZVControlStatusUpdater::port() const {
  std::lock_guard lock(mutex_);
  return endpoint_ ? endpoint_->port() : std::nullopt;
}

// Both link kinds need a reachable endpoint. A Wi-Fi updater is also disabled while its access
// point is off, whereas for Ethernet the access point flag makes no difference.
bool ZVControlStatusUpdater::isEnabled() const {
  if (!hasLink()) return false;
  return hasEthernetConnection() || isAPAvailable();
}

void ZVControlStatusUpdater::disable() {
  {
    // Clearing the endpoint first makes canRegisterStatusWithIdentifier refuse new commands at
    // once, while the removals below are only queued. The timer stops when the last removal runs.
    // The delegate gets no report, and a later disconnectAndNotify finds no endpoint and returns.
    std::lock_guard lock(mutex_);
    endpoint_.reset();
  }
  for (const auto& command : registeredStatusCommands()) unregisterStatus(command);
}

bool ZVControlStatusUpdater::canRegisterStatusWithIdentifier(std::string_view identifier) const {
  return isEnabled() && ZVStatusUpdaterConfig::supportedWiFiStatusCommands().contains(identifier);
}

void ZVControlStatusUpdater::registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) {
  if (!statusCommand) return;
  queue_->async([self = shared_from_this(), statusCommand] {
    {
      // The lock must end before the command is called below: the command installs its task
      // through setTaskHandler, which takes the same non-recursive mutex and would deadlock.
      std::lock_guard lock(self->tablesMutex_);
      auto& commands = self->statusCommands_;
      if (std::find(commands.begin(), commands.end(), statusCommand) != commands.end()) return;
      commands.push_back(statusCommand);
    }
    statusCommand->registerControlStatusUpdater(self);
    // Starting after the command has installed its task lets the first tick find it. A second
    // command leaves the running timer as it is.
    if (!self->isRunning()) self->start();
  });
}

void ZVControlStatusUpdater::unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) {
  if (!statusCommand) return;
  queue_->async([self = shared_from_this(), statusCommand] {
    bool empty = false;
    {
      std::lock_guard lock(self->tablesMutex_);
      auto& commands = self->statusCommands_;
      const auto found = std::find(commands.begin(), commands.end(), statusCommand);
      if (found == commands.end()) return;
      commands.erase(found);
      empty = commands.empty();
    }
    statusCommand->unregisterControlStatusUpdater(self);
    // Called without the tables lock, since stop() may wait for a tick that needs that lock to
    // copy the tasks. `empty` was read under the lock, in the same step as the removal.
    if (empty) self->stop();
  });
}

void ZVControlStatusUpdater::requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                                             ZVStatusSnapshotCompletion completion) {
  if (!statusCommand) return;
  // Sharing the serial timer queue keeps a snapshot from overlapping a poll. The completion runs
  // on that queue too, so slow work in it delays the next tick.
  timerQueue_->async([self = shared_from_this(), statusCommand, completion = std::move(completion)] {
    platform::Value status;
    platform::ErrorPtr error;
    statusCommand->executeWithZVControlStatusUpdater(self, &status, &error);
    if (completion) completion(error, status);
  });
}

void ZVControlStatusUpdater::setUpdateInterval(double interval) {
  // Holds the updater weakly, so a pending interval change doesn't extend its life.
  timerQueue_->async([weak = weak_from_this(), interval] {
    const auto self = weak.lock();
    if (!self) return;
    // Stored before updatePollingInterval, which reads it. After 6e9 is set, a camera request for
    // 5e8 still gives 6e9. Setting 5e8 stores 0, so the period becomes 5e8 now and the camera's
    // next value applies again.
    self->manualTimeInterval_.store(interval == kZVPollingInterval_Default ? 0 : interval);
    self->updatePollingInterval(interval);
  });
}

std::shared_ptr<ZVStatusUpdaterDelegate> ZVControlStatusUpdater::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVControlStatusUpdater::setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ZVControlStatusUpdater::setCamera(const std::shared_ptr<const ZVCameraAccessPointState>& camera) {
  std::lock_guard lock(mutex_);
  camera_ = camera;
}

std::vector<std::shared_ptr<ZVStatusCommand>> ZVControlStatusUpdater::registeredStatusCommands() const {
  std::lock_guard lock(tablesMutex_);
  return statusCommands_;
}

void ZVControlStatusUpdater::setTaskHandler(TaskHandler taskHandler, std::string_view key) {
  ZV_DCHECK_ON(queue_);
  std::lock_guard lock(tablesMutex_);
  // Replacing a handler in place keeps its position in the run order and keeps keys unique.
  for (auto& [name, handler] : taskHandlers_) {
    if (name == key) {
      handler = std::move(taskHandler);
      return;
    }
  }
  taskHandlers_.emplace_back(std::string(key), std::move(taskHandler));
}

void ZVControlStatusUpdater::removeTaskHandlerWithKey(std::string_view key) {
  ZV_DCHECK_ON(queue_);
  std::lock_guard lock(tablesMutex_);
  std::erase_if(taskHandlers_, [&](const auto& entry) { return entry.first == key; });
}

ZVControlStatusUpdater::TaskHandler ZVControlStatusUpdater::taskHandlerForKey(std::string_view key) const {
  std::lock_guard lock(tablesMutex_);
  for (const auto& [name, handler] : taskHandlers_) {
    if (name == key) return handler;
  }
  // An unknown key gives an empty function, so test the result before calling it.
  return nullptr;
}

std::vector<std::pair<std::string, ZVControlStatusUpdater::TaskHandler>> ZVControlStatusUpdater::allTaskHandlers()
    const {
  std::lock_guard lock(tablesMutex_);
  // Returns a copy, so poll() runs the tasks without the lock and a change to the table takes
  // effect at the next tick.
  return taskHandlers_;
}

void ZVControlStatusUpdater::start() {
  ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelTrace, "Status Updater start");
  // Starts with the current period, so a restart keeps the last one in use instead of returning to
  // the default. The timer is a member of the updater, so a strong capture here would form a
  // cycle.
  timer_.start(timeInterval_.load(), [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->poll();
  });
}

void ZVControlStatusUpdater::stop() {
  ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelTrace, "Status Updater stop");
  timer_.stop();
}

bool ZVControlStatusUpdater::isRunning() const { return timer_.isRunning(); }

void ZVControlStatusUpdater::poll() {
  ZV_DCHECK_ON(timerQueue_);
  const auto self = shared_from_this();
  // Each task's outcome is its own: a later task neither hides an earlier one's error nor the
  // period the camera asked for.
  for (const auto& [key, task] : allTaskHandlers()) {
    platform::Value status;
    platform::ErrorPtr error;
    task(self, &status, &error);
    if (error) {
      ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelError, "%s", platform::describeError(error).c_str());
      continue;
    }
    const platform::Value* statusEntries = status.find(kZVStatusSnapshotStatusKey);
    const platform::Value* nextPoll = statusEntries ? statusEntries->find(kNextPollStatusId) : nullptr;
    // Converts milliseconds to nanoseconds: 500 becomes 5e8. A reply without a numeric entry
    // leaves the period unchanged.
    if (nextPoll && nextPoll->isNumber()) updatePollingInterval(nextPoll->toDouble() * 1000000.0);
  }
}

void ZVControlStatusUpdater::updatePollingInterval(double interval) {
  ZV_DCHECK_ON(timerQueue_);
  const double manual = manualTimeInterval_.load();
  const double effective = manual != 0 ? manual : interval;
  // NaN needs its own test because it compares false with everything: it would pass both checks
  // below and reach the timer.
  if (std::isnan(effective)) return;
  if (effective <= 0) {
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelError, "Invalid polling interval received: %f", effective);
    return;
  }
  // A camera that repeats the same value in each reply must not reset the timer on each poll.
  if (effective == timeInterval_.load()) return;
  ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelDebug, "Setting new polling interval: %f", effective);
  timer_.resetDelay(effective);
  // Kept so that the next start() uses this period.
  timeInterval_.store(effective);
}

void ZVControlStatusUpdater::disconnectAndNotify() {
  {
    std::lock_guard lock(mutex_);
    // The check and the reset share one lock, so if two threads report the loss together only the
    // first gets past it. An endpoint without a port isn't reported and stays in place.
    if (!endpoint_ || !endpoint_->port()) return;
    endpoint_.reset();
  }
  platform::DispatchQueue::main()->async([self = shared_from_this()] {
    // The delegate is looked up when the block runs, so one replaced or released in the meantime
    // isn't called.
    if (auto delegate = self->delegate()) delegate->statusUpdaterDidDisconnect(self);
  });
}

void ZVControlStatusUpdater::applicationDidBecomeActive() {
  // With no registered command there is nothing to poll, so the timer stays off.
  if (!registeredStatusCommands().empty()) start();
}

void ZVControlStatusUpdater::networkDidChange(const std::shared_ptr<ZVNetworkMonitor>& monitor, bool reachable) {
  // A Wi-Fi monitor that still has an SSID keeps the link whatever `reachable` says. Without an
  // SSID, or with another kind of monitor, `reachable` decides.
  if (const auto wifiMonitor = std::dynamic_pointer_cast<ZVCameraWiFiMonitor>(monitor)) {
    if (wifiMonitor->SSID()) return;
  }
  // A change that leaves the camera reachable keeps the link.
  if (reachable) return;
  // Polling and monitoring end before the loss is reported. The commands stay in the list, since
  // only unregisterStatus removes them.
  stop();
  if (monitor) monitor->stop();
  disconnectAndNotify();
}

void ZVControlStatusUpdater::cameraStatusChanged(const platform::Notification& notification) {
  std::weak_ptr<const ZVCameraAccessPointState> camera;
  {
    // The camera is copied so the lock can be released: isEnabled() in the loop takes the same
    // mutex and would deadlock.
    std::lock_guard lock(mutex_);
    camera = camera_;
  }
  for (const auto& change : ZVCameraAccessPointChange::changesIn(notification, camera)) {
    // Stored before the log line, so isEnabled() there shows the new state. If a notification
    // carries several changes, the last one stands.
    apAvailable_.store(change.apAvailable);
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelDebug, "%s change detected. WiFi status updater is %s",
          change.what, isEnabled() ? "enabled" : "disabled");
  }
}
