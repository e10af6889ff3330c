/*
 * Connection notifications from one peripheral drive this class. A status command enters the list
 * through a barrier block, which also hands the updater to the command, and a connect notification
 * replays that step for the whole list. Snapshots take a separate serial queue, so a slow request
 * doesn't hold up attaching. The list is touched only on the commands queue, while the delegate
 * sits behind its own mutex.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterConfig.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterDelegate.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/foundation/PrintableText.h"

std::shared_ptr<ZVBLEStatusUpdater> ZVBLEStatusUpdater::create(std::shared_ptr<ZVBLEPeripheral> peripheral) {
  // The constructor is private, so make_shared can't reach it. Observers are added here and not in
  // the constructor because a weak pointer to the updater exists only once a shared_ptr owns it.
  auto updater = std::shared_ptr<ZVBLEStatusUpdater>(new ZVBLEStatusUpdater(std::move(peripheral)));
  if (updater->peripheral_) {
    std::weak_ptr<ZVBLEStatusUpdater> weak = updater;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Passing the peripheral as the notification object limits both observers to this peripheral.
    // The callbacks hold the updater weakly, so the notification center doesn't keep it alive.
    const std::shared_ptr<const void> object = updater->peripheral_;
    updater->observers_.push_back(center.addObserver(
        std::string(kZVBLEPeripheralDidConnectNotification), object, [weak](const platform::Notification& n) {
          if (auto self = weak.lock()) self->peripheralDidConnect(n);
        }));
    updater->observers_.push_back(center.addObserver(
        std::string(kZVBLEPeripheralDidDisconnectNotification), object, [weak](const platform::Notification& n) {
          if (auto self = weak.lock()) self->peripheralDidDisconnect(n);
        }));
  }
  return updater;
}

ZVBLEStatusUpdater::ZVBLEStatusUpdater(std::shared_ptr<ZVBLEPeripheral> peripheral)
    : peripheral_(std::move(peripheral)),
      statusCommandsQueue_(platform::DispatchQueue::createConcurrent("com.zelvo.sdk.status.updater.ble.commands")),
      requestSnapshotQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.status.updater.ble.snapshot")) {}

ZVBLEStatusUpdater::~ZVBLEStatusUpdater() {
  // An updater created without a peripheral has no tokens, so the loop does nothing.
  for (const auto token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::string ZVBLEStatusUpdater::peripheralName() const {
  return peripheral_ ? platform::PrintableText::of(peripheral_->name()) : std::string("(none)");
}

void ZVBLEStatusUpdater::disable() {
  // isDisconnecting() is true from before the request until the wait ends, whether by completion
  // or by timeout.
  disconnecting_.store(true);
  if (peripheral_) {
    // The completion block shares ownership of the semaphore because it may run after the 5-second
    // wait has given up and this method has returned. A semaphore on the stack would be gone by
    // then.
    auto done = std::make_shared<platform::DispatchSemaphore>(0);
    peripheral_->disconnectWithCompletionBlock([done](platform::ErrorPtr) { done->signal(); });
    done->wait(platform::secondsToDuration(kDisconnectTimeout));
  }
  disconnecting_.store(false);
}

bool ZVBLEStatusUpdater::canRegisterStatusWithIdentifier(std::string_view identifier) const {
  return isEnabled() && ZVStatusUpdaterConfig::supportedBLEStatusCommands().contains(identifier);
}

// The block holds the updater strongly until it has run. The duplicate check sits inside the
// barrier, so two quick calls with the same command attach it once. Support for the identifier
// isn't checked here; callers ask canRegisterStatusWithIdentifier for that.
void ZVBLEStatusUpdater::registerStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) {
  if (!statusCommand) return;
  statusCommandsQueue_->asyncBarrier([self = shared_from_this(), statusCommand] {
    auto& commands = self->statusCommands_;
    if (std::find(commands.begin(), commands.end(), statusCommand) != commands.end()) return;
    commands.push_back(statusCommand);
    statusCommand->registerBLEStatusUpdater(self);
  });
}

void ZVBLEStatusUpdater::unregisterStatus(const std::shared_ptr<ZVStatusCommand>& statusCommand) {
  if (!statusCommand) return;
  statusCommandsQueue_->asyncBarrier([self = shared_from_this(), statusCommand] {
    auto& commands = self->statusCommands_;
    const auto found = std::find(commands.begin(), commands.end(), statusCommand);
    // A command that isn't listed gets no unregister call, so detaching twice is harmless.
    if (found == commands.end()) return;
    commands.erase(found);
    statusCommand->unregisterBLEStatusUpdater(self);
  });
}

void ZVBLEStatusUpdater::requestSnapshot(const std::shared_ptr<ZVStatusCommand>& statusCommand,
                                         ZVStatusSnapshotCompletion completion) {
  if (!statusCommand) return;
  // Capturing the updater and the command keeps both alive until the request has run. A null
  // command returns earlier, without calling the completion.
  requestSnapshotQueue_->async([self = shared_from_this(), statusCommand, completion = std::move(completion)] {
    platform::Value status;
    platform::ErrorPtr error;
    statusCommand->executeWithBLEStatusUpdater(self, &status, &error);
    if (!completion) return;
    // The results are copied into the block because the locals end with the snapshot block.
    platform::DispatchQueue::main()->async([completion, error, status] { completion(error, status); });
  });
}

std::shared_ptr<ZVStatusUpdaterDelegate> ZVBLEStatusUpdater::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVBLEStatusUpdater::setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::vector<std::shared_ptr<ZVStatusCommand>> ZVBLEStatusUpdater::registeredStatusCommands() const {
  std::vector<std::shared_ptr<ZVStatusCommand>> commands;
  // The sync block waits for barrier blocks queued earlier, so the copy includes their changes.
  // Don't call this from a command's register or unregister callback: that runs inside a barrier,
  // and the wait would never end.
  statusCommandsQueue_->sync([&] { commands = statusCommands_; });
  return commands;
}

// Detaching first is needed because registerStatus(command) ignores a command that is already
// listed. With A and B listed, the queue runs detach A, detach B, attach A, attach B, and the list
// ends as A, B again.
void ZVBLEStatusUpdater::registerStatus() {
  const auto commands = registeredStatusCommands();
  for (const auto& command : commands) unregisterStatus(command);
  for (const auto& command : commands) registerStatus(command);
}

void ZVBLEStatusUpdater::peripheralDidConnect(const platform::Notification&) {
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelDebug, "peripheral %s is connected", peripheralName().c_str());
  registerStatus();
}

void ZVBLEStatusUpdater::peripheralDidDisconnect(const platform::Notification& notification) {
  const platform::Value* error = notification.userInfo.find(kZVBLEPeripheralDidDisconnectErrorKey);
  // A missing or null error means the disconnect came from this side, so the delegate isn't told.
  if (error == nullptr || error->isNull()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelDebug, "client disconnected from peripheral %s",
          peripheralName().c_str());
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelDebug, "peripheral %s disconnected from us",
        peripheralName().c_str());
  // delegate() releases the mutex before the call, so the delegate may call setDelegate from
  // inside it.
  if (auto delegate = this->delegate()) delegate->statusUpdaterDidDisconnect(shared_from_this());
}
