/*
 * Passes reads, writes and notification switches to the platform peripheral, which is reached
 * through the characteristic's service, and routes the answers back to callers. The request
 * methods store a completion before they call the platform, and the handle methods take the oldest
 * one when an answer comes. Two pending flags order the notification switches, so that a switch-on
 * waits for a switch-off under way. A disconnect empties both queues and the observer map.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECharacteristic.h"

#include <cstdio>
#include <utility>

#include "platform/bluetooth/BLEPeripheral.h"
#include "platform/bluetooth/BLEService.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

// Takes the block out of the queue before the caller runs it, since a block may start another read
// or write and so change the same vector. The list must not be empty.
template <class T>
T takeFront(std::vector<T>& list) {
  T front = std::move(list.front());
  list.erase(list.begin());
  return front;
}

}  // namespace

ZVBLECharacteristic::ZVBLECharacteristic(std::shared_ptr<platform::BLECharacteristic> characteristic,
                                         platform::DispatchQueuePtr queue)
    : cbCharacteristic_(std::move(characteristic)), queue_(std::move(queue)) {}

bool ZVBLECharacteristic::isNotificationEnabled() const {
  ZV_DCHECK_ON(queue_);
  // The platform can still report notifications on while a switch-off is unanswered; the flag
  // keeps a new observer from counting on a subscription that is about to end.
  return cbCharacteristic_->isNotifying() && !disableNotificationsPending_;
}

void ZVBLECharacteristic::readValueWithBlock(ReadBlock block) {
  ZV_DCHECK_ON(queue_);
  if (block) readBlocks_.push_back(std::move(block));
  if (auto service = cbCharacteristic_->service()) {
    if (auto peripheral = service->peripheral()) peripheral->readValue(cbCharacteristic_);
  }
}

void ZVBLECharacteristic::writeValue(const platform::Bytes& value, WriteBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  auto service = cbCharacteristic_->service();
  auto peripheral = service ? service->peripheral() : nullptr;
  // Nothing is queued for a write without response: a stored entry would take the acknowledgement
  // that belongs to a later write.
  if (!completionBlock) {
    if (peripheral) peripheral->writeValue(value, cbCharacteristic_, platform::BLEWriteType::WithoutResponse);
    return;
  }
  writeBlocks_.push_back(std::move(completionBlock));
  if (peripheral) peripheral->writeValue(value, cbCharacteristic_, platform::BLEWriteType::WithResponse);
}

void ZVBLECharacteristic::addNotificationObserver(const ZVBLEObserverObject& observer, ZVBLEUpdateBlock updateBlock,
                                                  ZVBLECompletionBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  auto container = std::make_shared<ZVBLEObjectBlockContainer>(UUID(), std::move(updateBlock), std::move(completionBlock));
  observerObjectToBlockContainerMap_.setObject(observer, container);
  if (isNotificationEnabled()) {
    // Taken rather than just called, so that a later switch answer does not report to this
    // observer again.
    if (auto completion = container->takeCompletionBlock()) completion(nullptr);
    return;
  }
  if (enableNotificationsPending_) return;  // waits with the others
  // One switch-on serves all who wait: if A and B register while notifications are off, A sends
  // the request, B returns above, and the single answer completes both.
  enableNotificationsPending_ = true;
  // A switch-off under way makes the switch-on wait for its answer.
  if (!disableNotificationsPending_) requestNotifications(true);
}

void ZVBLECharacteristic::removeNotificationObserver(const ZVBLEObserverObject& observer) {
  ZV_DCHECK_ON(queue_);
  observerObjectToBlockContainerMap_.removeObject(observer);
  // count() first drops released observers, so they do not hold the subscription. The enabled
  // check is false during a switch-off, which prevents a second request.
  if (isNotificationEnabled() && observerObjectToBlockContainerMap_.count() == 0) {
    disableNotificationsPending_ = true;
    requestNotifications(false);
  }
}

void ZVBLECharacteristic::handleReadValue(const std::optional<platform::Bytes>& value, const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  // Read answers and notifications arrive alike: a value that comes while a read is under way
  // answers it, and every value reaches the observers.
  if (!readBlocks_.empty()) takeFront(readBlocks_)(value, error);
  // Runs after the read block, so an observer which that block registers gets this value too.
  observerObjectToBlockContainerMap_.invokeUpdateBlocksWithData(value, error);
}

void ZVBLECharacteristic::handleWrittenValueWithError(const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  if (!writeBlocks_.empty()) takeFront(writeBlocks_)(error);
}

void ZVBLECharacteristic::handleUpdateNotificationStateWithError(const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  const bool notifying = cbCharacteristic_->isNotifying();
  if (disableNotificationsPending_) {
    // The answer to the switch-off: a switch-on never goes out while one is under way.
    disableNotificationsPending_ = false;
    if (!enableNotificationsPending_) return;
    if (notifying) {
      // The switch-off failed and notifications stayed on: the observers that came meanwhile
      // have what they asked for.
      enableNotificationsPending_ = false;
      observerObjectToBlockContainerMap_.invokeCompletionBlocksWithError(nullptr);
    } else {
      // The delayed switch-on goes out now. Its flag stays set, so the next answer takes the path
      // below and completes the observers that waited.
      requestNotifications(true);
    }
    return;
  }
  // An error or an active subscription settles the switch-on for every waiting observer; an answer
  // with neither sends the request again if one is still wanted.
  if (error || notifying) {
    enableNotificationsPending_ = false;
    observerObjectToBlockContainerMap_.invokeCompletionBlocksWithError(error);
  } else if (enableNotificationsPending_) {
    requestNotifications(true);
  }
}

void ZVBLECharacteristic::handleDisconnectWithError(const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  // All three lists are detached before any callback runs, so work that a callback starts is
  // neither ended with this error nor added to a list being walked.
  auto writes = std::exchange(writeBlocks_, {});
  auto reads = std::exchange(readBlocks_, {});
  auto observers = observerObjectToBlockContainerMap_.takeAll();
  for (auto& write : writes) write(error);
  for (auto& read : reads) read(std::nullopt, error);
  for (auto& container : observers) {
    if (const auto& update = container->updateBlock()) update(std::nullopt, error);
  }
}

void ZVBLECharacteristic::requestNotifications(bool enabled) {
  if (auto service = cbCharacteristic_->service()) {
    if (auto peripheral = service->peripheral()) peripheral->setNotifyValue(enabled, cbCharacteristic_);
  }
}

std::string ZVBLECharacteristic::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("<ZVBLECharacteristic: ") + address + ", cbCharacteristic: " + cbCharacteristic_->description() + ">";
}
