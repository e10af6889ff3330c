/*
 * Starts and stops the polling of one camera according to which status commands are registered.
 * The first registration starts the timer and the last removal stops it; a lost link also stops it
 * and drops the command sender. Each tick calls the installed task handler on the serial timer
 * queue, where snapshots run too, so the two never overlap. One mutex guards sender, delegate and
 * task, another the command list; neither is held while a command, task or delegate is called.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVLegacyStatusUpdater.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/Status/ZVCameraWiFiMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterConfig.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterDelegate.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateNotificationCenter.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/PrintableText.h"

std::shared_ptr<ZVLegacyStatusUpdater> ZVLegacyStatusUpdater::create(std::shared_ptr<ZVLegacyCommandSender> commandSender,
                                                                     std::shared_ptr<ZVNetworkMonitor> networkMonitor) {
  // Both hook-ups below need a shared_ptr to the updater, which the constructor cannot supply, so
  // they wait until the object is owned.
  auto updater = std::shared_ptr<ZVLegacyStatusUpdater>(
      new ZVLegacyStatusUpdater(std::move(commandSender), std::move(networkMonitor)));
  ZVApplicationStateNotificationCenter::defaultCenter().registerObserver(updater);
  if (updater->networkMonitor_) updater->networkMonitor_->setDelegate(updater);
  return updater;
}

// timer_ is built from timerQueue_, so the header must declare timerQueue_ first. The interval set
// here replaces the 5e8 written there.
ZVLegacyStatusUpdater::ZVLegacyStatusUpdater(std::shared_ptr<ZVLegacyCommandSender> commandSender,
                                             std::shared_ptr<ZVNetworkMonitor> networkMonitor)
    : commandSender_(std::move(commandSender)),
      networkMonitor_(std::move(networkMonitor)),
      queue_(platform::DispatchQueue::createConcurrent("com.zelvo.sdk.status.updater.legacy")),
      timerQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.status.updater.legacy.timer")),
      timer_(timerQueue_),
      timeInterval_(kZVPollingInterval_Default) {}

ZVLegacyStatusUpdater::~ZVLegacyStatusUpdater() {
  if (networkMonitor_) networkMonitor_->setDelegate({});
}

bool ZVLegacyStatusUpdater::isEnabled() const { return commandSender() != nullptr; }

std::shared_ptr<ZVLegacyCommandSender> ZVLegacyStatusUpdater::commandSender() const {
  std::lock_guard lock(mutex_);
  return commandSender_;
}

void ZVLegacyStatusUpdater::disable() {
  {
    // The sender goes first, so isEnabled() is already false while the removals are still queued.
    // The loop below walks a copy of the list, and removing the last command stops polling.
    std::lock_guard lock(mutex_);
    commandSender_.reset();
  }
  for (const auto& command : registeredStatusCommands()) unregisterStatus(command);
}

bool ZVLegacyStatusUpdater::canRegisterStatusWithIdentifier(std::string_view identifier) const {
  return isEnabled() && ZVStatusUpdaterConfig::supportedWiFiStatusCommands().contains(identifier);
}

void ZVLegacyStatusUpdater::registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) {
  if (!statusCommand) return;
  // Only barrier blocks change the list, and they run in order. With A and B registered in turn, A
  // starts the timer and B finds it running; removing A leaves one command, removing B leaves none
  // and stops the timer.
  queue_->asyncBarrier([self = shared_from_this(), statusCommand] {
    {
      std::lock_guard lock(self->commandsMutex_);
      auto& commands = self->statusCommands_;
      if (std::find(commands.begin(), commands.end(), statusCommand) != commands.end()) return;
      commands.push_back(statusCommand);
    }
    statusCommand->registerLegacyStatusUpdater(self);
    if (!self->isRunning()) self->start();
  });
}

void ZVLegacyStatusUpdater::unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) {
  if (!statusCommand) return;
  queue_->asyncBarrier([self = shared_from_this(), statusCommand] {
    bool empty = false;
    {
      std::lock_guard lock(self->commandsMutex_);
      auto& commands = self->statusCommands_;
      const auto found = std::find(commands.begin(), commands.end(), statusCommand);
      if (found == commands.end()) return;
      commands.erase(found);
      empty = commands.empty();
    }
    // Called after the lock is released, so the command may read registeredStatusCommands()
    // without deadlocking on commandsMutex_.
    statusCommand->unregisterLegacyStatusUpdater(self);
    if (empty) self->stop();
  });
}

void ZVLegacyStatusUpdater::requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                                            ZVStatusSnapshotCompletion completion) {
  if (!statusCommand) return;
  // The fetch blocks its thread, so it takes a turn on the timer queue and delays polls that fall
  // due meanwhile. It runs even when no completion was given.
  timerQueue_->async([self = shared_from_this(), statusCommand, completion = std::move(completion)] {
    platform::Value status;
    platform::ErrorPtr error;
    statusCommand->executeWithLegacyStatusUpdater(self, &status, &error);
    if (!completion) return;
    platform::DispatchQueue::main()->async([completion, error, status] { completion(error, status); });
  });
}

void ZVLegacyStatusUpdater::setUpdateInterval(double interval) {
  timerQueue_->async([weak = weak_from_this(), interval] {
    const auto self = weak.lock();
    if (!self) return;
    if (interval <= 0) {
      ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelError, "Invalid polling interval received: %f", interval);
      return;
    }
    // Repeating the current interval must not reset the delay, or frequent calls would keep
    // pushing the next poll back. Going from 5e8 to 2e8 nanoseconds puts the next poll 200 ms from
    // now; a second 2e8 returns here. While stopped, only the stored value matters, and the next
    // start() reads it.
    if (interval == self->timeInterval_.load()) return;
    self->timer_.resetDelay(interval);
    self->timeInterval_.store(interval);
  });
}

std::shared_ptr<ZVStatusUpdaterDelegate> ZVLegacyStatusUpdater::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVLegacyStatusUpdater::setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::vector<std::shared_ptr<ZVStatusCommand>> ZVLegacyStatusUpdater::registeredStatusCommands() const {
  std::lock_guard lock(commandsMutex_);
  return statusCommands_;
}

ZVLegacyStatusUpdater::TaskHandler ZVLegacyStatusUpdater::taskHandler() const {
  std::lock_guard lock(mutex_);
  return taskHandler_;
}

void ZVLegacyStatusUpdater::setTaskHandler(TaskHandler taskHandler) {
  std::lock_guard lock(mutex_);
  taskHandler_ = std::move(taskHandler);
}

void ZVLegacyStatusUpdater::start() {
  ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelTrace, "Status Updater start");
  if (networkMonitor_) networkMonitor_->start();
  // The timer belongs to the updater, so a strong capture would form a cycle and keep both alive.
  timer_.start(timeInterval_.load(), [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->poll();
  });
}

void ZVLegacyStatusUpdater::stop() {
  ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelTrace, "Status Updater stop");
  if (networkMonitor_) networkMonitor_->stop();
  timer_.stop();
}

bool ZVLegacyStatusUpdater::isRunning() const { return timer_.isRunning(); }

void ZVLegacyStatusUpdater::poll() {
  ZV_DCHECK_ON(timerQueue_);
  // A copy, so the handler runs without mutex_ and may replace itself through setTaskHandler();
  // the change counts from the next poll.
  const TaskHandler task = taskHandler();
  if (!task) return;
  platform::Value status;
  platform::ErrorPtr error;
  task(shared_from_this(), &status, &error);
  if (error) {
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelError, "%s", platform::describeError(error).c_str());
  } else {
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelDebug, "%s",
          platform::PrintableText::of(status.description()).c_str());
  }
}

void ZVLegacyStatusUpdater::applicationDidBecomeActive() {
  if (!registeredStatusCommands().empty()) start();
}

void ZVLegacyStatusUpdater::networkDidChange(const std::shared_ptr<ZVNetworkMonitor>& monitor, bool reachable) {
  // A Wi-Fi monitor that still gives an SSID counts as connected, whatever `reachable` says.
  if (const auto wifiMonitor = std::dynamic_pointer_cast<ZVCameraWiFiMonitor>(monitor)) {
    if (wifiMonitor->SSID()) return;
  }
  if (reachable) return;
  stop();
  {
    // disable() clears the sender too, so a link lost after it goes unreported.
    std::lock_guard lock(mutex_);
    // One report per link: a link already lost has nothing more to report.
    if (!commandSender_) return;
    commandSender_.reset();
  }
  // The block keeps the updater alive until the report is delivered and looks up the delegate only
  // then, so one replaced or gone meanwhile is not called.
  platform::DispatchQueue::main()->async([self = shared_from_this()] {
    if (auto delegate = self->delegate()) delegate->statusUpdaterDidDisconnect(self);
  });
}
