/*
 * Keeps two tables, the updaters by network type and the remembered commands, and touches them
 * only inside blocks passed to runSynchronouslyOnQueue. The private lookup and "Locked" helpers
 * read the tables directly, so they must be called from such a block. The command list is what
 * gets replayed: when an updater arrives or is lost, commands are unregistered from one updater
 * and registered with another from that list. Delegate calls are posted to the main queue after
 * the table has changed, and snapshot replies are gathered through a dispatch group rather than on
 * the manager's queue.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchGroup.h"

namespace {

std::string describeUpdater(const ZVStatusUpdaterPtr& updater) {
  const auto name = networtTypeAsString(updater->networkType());
  return std::string(name ? *name : "unknown") + " status updater";
}

// Adds the reply's entries over the result, one top-level key at a time: the dictionary under a
// key keeps what earlier replies gave and takes this reply's entries on top.
void mergeReply(platform::Dictionary& result, const platform::Value& reply) {
  // A reply that is not a dictionary adds nothing, even when it came without an error.
  const platform::Dictionary* entries = reply.dictionaryPtr();
  if (entries == nullptr) return;
  for (const auto& [key, value] : *entries) {
    platform::Value* stored = result.find(key);
    // Only two dictionaries are merged; otherwise the new value replaces the old one whole. With
    // {"status": {"a": 1, "b": 2}} stored, a reply of {"status": {"b": 3}} gives {"status": {"a":
    // 1, "b": 3}}.
    if (stored == nullptr || !stored->isDictionary() || !value.isDictionary()) {
      result.set(key, value);
      continue;
    }
    for (const auto& [innerKey, innerValue] : *value.dictionaryPtr()) stored->dictionaryPtr()->set(innerKey, innerValue);
  }
}

}  // namespace

std::shared_ptr<ZVStatusUpdaterManager> ZVStatusUpdaterManager::create() {
  // The constructor is private, so std::make_shared cannot reach it. The object must be owned by a
  // shared_ptr because weak_from_this() supplies the delegate given to updaters.
  return std::shared_ptr<ZVStatusUpdaterManager>(new ZVStatusUpdaterManager());
}

ZVStatusUpdaterManager::ZVStatusUpdaterManager()
    : queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.status.updater.manager")) {}

void ZVStatusUpdaterManager::runSynchronouslyOnQueue(const std::function<void()>& block) const {
  // A synchronous dispatch from the serial queue onto itself would deadlock, so nested calls run
  // in place. The block has finished when this returns, which is why callers may capture locals by
  // reference.
  if (queue_->isCurrent()) {
    block();
  } else {
    queue_->sync(block);
  }
}

std::shared_ptr<ZVStatusUpdaterManagerDelegate> ZVStatusUpdaterManager::delegate() const {
  std::shared_ptr<ZVStatusUpdaterManagerDelegate> delegate;
  runSynchronouslyOnQueue([&] { delegate = delegate_.lock(); });
  return delegate;
}

void ZVStatusUpdaterManager::setDelegate(std::weak_ptr<ZVStatusUpdaterManagerDelegate> delegate) {
  runSynchronouslyOnQueue([&] {
    delegate_ = std::move(delegate);
    // A delegate that is gone or does not implement the access-point state gives null here, and
    // that null also clears the camera of the updaters already registered.
    const auto camera = std::dynamic_pointer_cast<const ZVCameraAccessPointState>(delegate_.lock());
    camera_ = camera;
    for (const auto& [type, updater] : statusUpdaters_) updater->setCamera(camera);
  });
}

std::optional<std::vector<int64_t>> ZVStatusUpdaterManager::requiredNetworks() const {
  std::optional<std::vector<int64_t>> networks;
  runSynchronouslyOnQueue([&] { networks = requiredNetworks_; });
  return networks;
}

void ZVStatusUpdaterManager::setRequiredNetworks(std::optional<std::vector<int64_t>> requiredNetworks) {
  runSynchronouslyOnQueue([&] { requiredNetworks_ = std::move(requiredNetworks); });
}

ZVStatusUpdaterPtr ZVStatusUpdaterManager::updaterForNetwork(int64_t networkType) const {
  for (const auto& [type, updater] : statusUpdaters_) {
    if (type == networkType) return updater;
  }
  return nullptr;
}

void ZVStatusUpdaterManager::registerStatusUpdater(const ZVStatusUpdaterPtr& statusUpdater) {
  if (!statusUpdater) return;
  bool added = false;
  runSynchronouslyOnQueue([&] {
    const int64_t networkType = statusUpdater->networkType();
    auto slot = std::find_if(statusUpdaters_.begin(), statusUpdaters_.end(),
                             [&](const auto& entry) { return entry.first == networkType; });
    if (slot != statusUpdaters_.end()) {
      // Returning here leaves `added` false, so registering the same updater again sends no
      // delegate call.
      if (slot->second == statusUpdater) return;
      // The replaced updater must no longer push status nor report a link loss that would
      // remove its successor; disabling it could drop a peripheral the successor uses.
      const ZVStatusUpdaterPtr replaced = slot->second;
      replaced->setDelegate({});
      unregisterAllLocked(replaced);
      slot->second = statusUpdater;
    } else {
      statusUpdaters_.emplace_back(networkType, statusUpdater);
      // The order matters to statusUpdaterDidDisconnect, which takes the front entry as the
      // remaining updater.
      std::sort(statusUpdaters_.begin(), statusUpdaters_.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    statusUpdater->setDelegate(weak_from_this());
    statusUpdater->setCamera(camera_.lock());
    // BLE takes over: the remembered commands leave Wi-Fi first, then those BLE supports are
    // registered with it, so no command is served by both. An updater of another type gets no
    // commands here; registerAllStatusCommandsWithUpdater hands them over.
    if (networkType == ZVNetworkTypeBLE) {
      if (const auto wifi = updaterForNetwork(ZVNetworkTypeWiFi)) unregisterAllLocked(wifi);
      registerAllLocked(statusUpdater);
    }
    added = true;
  });
  if (added) notifyDelegate(statusUpdater, true);
}

bool ZVStatusUpdaterManager::isStatusUpdaterRegistered(int64_t networkType) const {
  bool registered = false;
  runSynchronouslyOnQueue([&] { registered = updaterForNetwork(networkType) != nullptr; });
  return registered;
}

bool ZVStatusUpdaterManager::isNetworkRequired(int64_t networkType) const {
  bool required = false;
  runSynchronouslyOnQueue([&] {
    required = requiredNetworks_ && std::find(requiredNetworks_->begin(), requiredNetworks_->end(), networkType) !=
                                        requiredNetworks_->end();
  });
  return required;
}

bool ZVStatusUpdaterManager::isActive() const {
  bool active = false;
  runSynchronouslyOnQueue([&] {
    // An absent list and an empty one differ: without a list at least one updater is needed, while
    // all_of over an empty list is true even with no updater.
    if (!requiredNetworks_) {
      active = !statusUpdaters_.empty();
      return;
    }
    active = std::all_of(requiredNetworks_->begin(), requiredNetworks_->end(),
                         [&](int64_t network) { return updaterForNetwork(network) != nullptr; });
  });
  return active;
}

ZVStatusUpdaterPtr ZVStatusUpdaterManager::lookUpUpdater(std::string_view identifier, int64_t preferredNetwork) const {
  // When Wi-Fi is preferred the order is Wi-Fi, BLE, Wi-Fi; the last try merely repeats the first.
  // An updater whose link is down refuses the identifier, so the search goes on to the next
  // network.
  for (int64_t network : {preferredNetwork, static_cast<int64_t>(ZVNetworkTypeBLE), static_cast<int64_t>(ZVNetworkTypeWiFi)}) {
    const auto updater = updaterForNetwork(network);
    if (updater && updater->canRegisterStatusWithIdentifier(identifier)) return updater;
  }
  return nullptr;
}

bool ZVStatusUpdaterManager::canRegisterStatusWithIdentifier(std::string_view identifier) const {
  return statusUpdaterWithStatusIdentifier(identifier, ZVNetworkTypeNone) != nullptr;
}

ZVStatusUpdaterPtr ZVStatusUpdaterManager::statusUpdaterWithStatusIdentifier(std::string_view identifier,
                                                                             int64_t preferredNetwork) const {
  ZVStatusUpdaterPtr updater;
  runSynchronouslyOnQueue([&] { updater = lookUpUpdater(identifier, preferredNetwork); });
  return updater;
}

void ZVStatusUpdaterManager::registerStatus(const ZVStatusCommandPtr& statusCommand) {
  if (!statusCommand) return;
  runSynchronouslyOnQueue([&] {
    if (const auto updater = lookUpUpdater(statusCommand->identifier(), ZVNetworkTypeNone)) {
      updater->registerStatus(statusCommand);
    } else {
      ZVLOG(ZVLOG_ZelvoSDK_Status_Updater_Manager, ZVSDKLogLevelInfo,
            "No available status updater that supports property");
    }
    // Stored once per call, so a command registered twice is listed twice. unregisterStatus
    // removes both entries, because std::erase drops every equal pointer.
    statusCommands_.push_back(statusCommand);
  });
}

void ZVStatusUpdaterManager::unregisterStatus(const ZVStatusCommandPtr& statusCommand) {
  if (!statusCommand) return;
  runSynchronouslyOnQueue([&] {
    // The manager does not record which updater serves a command, so it asks each of them to drop
    // it.
    for (const auto& [type, updater] : statusUpdaters_) updater->unregisterStatus(statusCommand);
    std::erase(statusCommands_, statusCommand);
  });
}

void ZVStatusUpdaterManager::registerAllLocked(const ZVStatusUpdaterPtr& statusUpdater) const {
  // Commands the updater cannot carry are skipped but stay in statusCommands_, ready for a later
  // updater.
  for (const auto& command : statusCommands_) {
    if (statusUpdater->canRegisterStatusWithIdentifier(command->identifier())) statusUpdater->registerStatus(command);
  }
}

void ZVStatusUpdaterManager::unregisterAllLocked(const ZVStatusUpdaterPtr& statusUpdater) const {
  for (const auto& command : statusCommands_) statusUpdater->unregisterStatus(command);
}

void ZVStatusUpdaterManager::registerAllStatusCommandsWithUpdater(const ZVStatusUpdaterPtr& statusUpdater) {
  if (!statusUpdater) return;
  runSynchronouslyOnQueue([&] { registerAllLocked(statusUpdater); });
}

void ZVStatusUpdaterManager::unregisterAllStatusCommandsWithUpdater(const ZVStatusUpdaterPtr& statusUpdater) {
  if (!statusUpdater) return;
  runSynchronouslyOnQueue([&] { unregisterAllLocked(statusUpdater); });
}

void ZVStatusUpdaterManager::requestSnapshot(const std::vector<ZVStatusCommandPtr>& statusCommands,
                                             ZVStatusSnapshotCompletion completion) {
  // Replies come on different queues; one mutex serialises their merging.
  struct Merge {
    std::mutex mutex;
    platform::Dictionary result;
  };
  // Shared ownership keeps the merge state alive after this method returns, until the last reply
  // and the final block are done with it.
  auto merge = std::make_shared<Merge>();
  auto group = std::make_shared<platform::DispatchGroup>();
  runSynchronouslyOnQueue([&] {
    for (const auto& command : statusCommands) {
      if (!command) continue;
      const auto updater = lookUpUpdater(command->identifier(), ZVNetworkTypeWiFi);
      if (!updater) continue;
      // Entered before the request, so that even an immediate reply finds its entry to leave. Each
      // updater must call its completion exactly once: a missing call would keep the group open
      // and the caller's completion would not run.
      group->enter();
      updater->requestSnapshot(command, [merge, group](const platform::ErrorPtr& error, const platform::Value& status) {
        if (!error) {
          std::lock_guard lock(merge->mutex);
          mergeReply(merge->result, status);
        }
        // Left on failure too, so one failed command does not hold back the replies of the others.
        group->leave();
      });
    }
  });
  // Attached after the block above has made all its enters, so it cannot fire between two
  // requests. If no command found an updater, the group is already empty and the caller gets the
  // error.
  group->notify(platform::DispatchQueue::main(), [merge, group, completion = std::move(completion)] {
    if (!completion) return;
    platform::Dictionary result;
    {
      std::lock_guard lock(merge->mutex);
      result = merge->result;
    }
    // One successful reply with content is enough for success, and the failures of other commands
    // are not reported. Successful replies without any entries count as a failed request.
    if (result.empty()) {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, "snapshot request failed"), platform::Value());
    } else {
      completion(nullptr, platform::Value(std::move(result)));
    }
  });
}

void ZVStatusUpdaterManager::setUpdateInterval(double interval) {
  runSynchronouslyOnQueue([&] {
    // The interval is not stored, so it reaches just the updaters registered at this moment.
    for (const auto& [type, updater] : statusUpdaters_) updater->setUpdateInterval(interval);
  });
}

void ZVStatusUpdaterManager::deactivate() {
  std::vector<std::pair<int64_t, ZVStatusUpdaterPtr>> updaters;
  // The table is emptied before any updater is disabled. A disconnect reported during disable()
  // therefore finds no entry in statusUpdaterDidDisconnect, which moves no commands and sends no
  // delegate call.
  runSynchronouslyOnQueue([&] { updaters = std::exchange(statusUpdaters_, {}); });
  // Outside the queue: a BLE updater waits for its peripheral's disconnect, which completes on the
  // main queue, where the camera may be asking this manager something meanwhile.
  for (const auto& [type, updater] : updaters) updater->disable();
}

std::vector<ZVStatusUpdaterPtr> ZVStatusUpdaterManager::statusUpdaters() const {
  std::vector<ZVStatusUpdaterPtr> updaters;
  runSynchronouslyOnQueue([&] {
    for (const auto& [type, updater] : statusUpdaters_) updaters.push_back(updater);
  });
  return updaters;
}

std::vector<ZVStatusCommandPtr> ZVStatusUpdaterManager::statusCommands() const {
  std::vector<ZVStatusCommandPtr> commands;
  runSynchronouslyOnQueue([&] { commands = statusCommands_; });
  return commands;
}

void ZVStatusUpdaterManager::statusUpdaterDidDisconnect(const ZVStatusUpdaterPtr& statusUpdater) {
  if (!statusUpdater) return;
  bool removed = false;
  runSynchronouslyOnQueue([&] {
    ZVLOG(ZVLOG_ZelvoSDK_Status_Updater_Manager, ZVSDKLogLevelDebug, "status updater %s become disabled",
          describeUpdater(statusUpdater).c_str());
    // Matched by pointer, not by network type, so a late report from a replaced updater cannot
    // remove its successor.
    auto slot = std::find_if(statusUpdaters_.begin(), statusUpdaters_.end(),
                             [&](const auto& entry) { return entry.second == statusUpdater; });
    // An updater this manager no longer holds has nothing left to hand over.
    if (slot == statusUpdaters_.end()) return;
    unregisterAllLocked(statusUpdater);
    statusUpdaters_.erase(slot);
    // Set before the early return below, so the delegate also hears about the loss of the last
    // updater.
    removed = true;
    if (statusUpdaters_.empty()) return;
    const ZVStatusUpdaterPtr& remaining = statusUpdaters_.front().second;
    const int64_t lostNetwork = statusUpdater->networkType();
    const bool lostRequired = requiredNetworks_ && std::find(requiredNetworks_->begin(), requiredNetworks_->end(),
                                                             lostNetwork) != requiredNetworks_->end();
    // With no required networks, losing BLE moves the commands Wi-Fi supports to Wi-Fi. If BLE is
    // required, they are served by nobody but stay remembered until a new BLE updater registers.
    // If Wi-Fi is lost, BLE may be given commands it already has, which it still serves once.
    if (remaining->isEnabled() && !lostRequired) registerAllLocked(remaining);
  });
  if (removed) notifyDelegate(statusUpdater, false);
}

void ZVStatusUpdaterManager::notifyDelegate(const ZVStatusUpdaterPtr& statusUpdater, bool registered) {
  // A weak reference, so a pending notification does not keep the manager alive. The updater is
  // captured strongly because the table may already have dropped it.
  std::weak_ptr<ZVStatusUpdaterManager> weakSelf = weak_from_this();
  platform::DispatchQueue::main()->async([weakSelf, statusUpdater, registered] {
    const auto self = weakSelf.lock();
    if (!self) return;
    // Read at delivery, not when the event happened, so a delegate replaced in between does not
    // get the call; its successor does.
    const auto delegate = self->delegate();
    if (!delegate) return;
    if (registered) {
      delegate->statusUpdaterManagerDidRegisterStatusUpdater(self, statusUpdater);
    } else {
      delegate->statusUpdaterManagerDidUnregisterStatusUpdater(self, statusUpdater);
    }
  });
}
