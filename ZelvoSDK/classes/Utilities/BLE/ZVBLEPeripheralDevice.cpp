/*
 * Drives one platform peripheral: connection, discovery, reads, writes and notifications. Public
 * operations wrap their callbacks for the main queue and then move to the device's queue, where
 * the connection state, service wrappers and waiting callbacks are kept without a lock; a mutex
 * guards the advertisement fields instead. An access finds its service, then its characteristic,
 * and hands the request to the characteristic's wrapper. Platform events come back on the same
 * queue, are matched to that wrapper and complete the request. Connecting and disconnecting go
 * through the manager, and a disconnect ends what still waits on the link.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheralDevice.h"

#include <algorithm>
#include <utility>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECentralManager.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

// Always defers, even when called on the main queue, so client code cannot run in the middle of a
// change to the device's state.
void onMain(std::function<void()> block) { platform::DispatchQueue::main()->async(std::move(block)); }

// The one hop to the main queue, made where a callback enters the device: the callback, made to
// run each call later on the main queue with copies of the arguments. Inside, callbacks are then
// called directly. A missing callback becomes one that does nothing.
template <class... Args>
std::function<void(Args...)> onMainQueue(std::function<void(Args...)> block) {
  if (!block) return [](Args...) {};
  // Each call copies the block and its arguments, because the parameters are gone by the time the
  // main queue runs it and the block may be called again, as update callbacks are.
  return [block = std::move(block)](Args... args) { onMain([block, args...] { block(args...); }); };
}

bool contains(const std::vector<platform::BluetoothUUID>& uuids, const platform::BluetoothUUID& uuid) {
  return std::find(uuids.begin(), uuids.end(), uuid) != uuids.end();
}

platform::ErrorPtr notConnectedError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, "Peripheral not connected");
}

// Discovery that succeeds without finding what was asked for: the peripheral does not offer it.
platform::ErrorPtr serviceNotFoundError(const platform::BluetoothUUID& service) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, "BLE service " + service.uuidString() + " not found");
}

platform::ErrorPtr characteristicNotFoundError(const platform::BluetoothUUID& characteristic,
                                               const platform::BluetoothUUID& service) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, "BLE characteristic " + characteristic.uuidString() +
                                                                  " not found in service " + service.uuidString());
}

void logReadFailure(const platform::BluetoothUUID& characteristic, const platform::ErrorPtr& error) {
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "Failed to read characteristic %s, error %s",
        characteristic.uuidString().c_str(), platform::describeError(error).c_str());
}

}  // namespace

std::shared_ptr<ZVBLEPeripheralDevice> ZVBLEPeripheralDevice::create(std::shared_ptr<platform::BLEPeripheral> peripheral,
                                                                     std::shared_ptr<ZVBLECentralManager> manager,
                                                                     platform::DispatchQueuePtr queue) {
  std::shared_ptr<ZVBLEPeripheralDevice> device(
      new ZVBLEPeripheralDevice(std::move(peripheral), std::move(manager), std::move(queue)));
  // The delegate can be set only after a shared_ptr owns the device; in the constructor there is
  // no owner yet to share.
  device->cbPeripheral_->setDelegate(device);
  return device;
}

// The name is read from cbPeripheral_ and the timer gets queue_, because the parameters have been
// moved from by then. This relies on the class declaring those two members before the ones that
// use them, since members are initialised in declaration order. A peripheral without a name gets
// an empty one.
ZVBLEPeripheralDevice::ZVBLEPeripheralDevice(std::shared_ptr<platform::BLEPeripheral> peripheral,
                                             std::shared_ptr<ZVBLECentralManager> manager,
                                             platform::DispatchQueuePtr queue)
    : cbPeripheral_(std::move(peripheral)),
      manager_(std::move(manager)),
      name_(cbPeripheral_->name().value_or("")),
      queue_(std::move(queue)),
      connectionTimer_(queue_) {}

// The timer's block holds the device weakly, so an armed timer does not stop the device from being
// destroyed.
ZVBLEPeripheralDevice::~ZVBLEPeripheralDevice() { connectionTimer_.stop(); }

void ZVBLEPeripheralDevice::setConnectionTimeout(double seconds) {
  // A negative value selects the default. Zero is stored as it is and means no time-out, because
  // connecting arms the timer only for values above zero.
  connectionTimeout_.store(seconds < 0 ? kDefaultConnectionTimeout : seconds);
}

platform::Value ZVBLEPeripheralDevice::advertisementData() const {
  // The copy is made under the lock, so the caller can use the result while a new advertisement
  // replaces the field.
  std::lock_guard lock(advertisementMutex_);
  return advertisementData_;
}

std::vector<platform::BluetoothUUID> ZVBLEPeripheralDevice::advertisementServiceUUIDs() const {
  std::lock_guard lock(advertisementMutex_);
  return advertisementServiceUUIDs_;
}

void ZVBLEPeripheralDevice::setAdvertisementData(platform::Value advertisementData) {
  std::lock_guard lock(advertisementMutex_);
  advertisementData_ = std::move(advertisementData);
}

void ZVBLEPeripheralDevice::setAdvertisementServiceUUIDs(std::vector<platform::BluetoothUUID> uuids) {
  std::lock_guard lock(advertisementMutex_);
  advertisementServiceUUIDs_ = std::move(uuids);
}

std::shared_ptr<const void> ZVBLEPeripheralDevice::notificationObject() const {
  // The cast to ZVBLEPeripheral must come before the conversion to void: with several base classes
  // the two addresses can differ, and a receiver that casts the object back to ZVBLEPeripheral
  // needs that base's address.
  return std::static_pointer_cast<const ZVBLEPeripheral>(shared_from_this());
}

// MARK: Connecting

void ZVBLEPeripheralDevice::connectWithCompletionBlock(CompletionBlock completionBlock) {
  // Holds the device strongly, so it lives until the queued connect has run.
  queue_->async([self = shared_from_this(), completion = onMainQueue(std::move(completionBlock))]() mutable {
    self->connectPeripheralWithCompletionBlock(std::move(completion));
  });
}

void ZVBLEPeripheralDevice::connectPeripheralWithCompletionBlock(CompletionBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  // A requested disconnect refuses later connects until reset() clears the flag.
  if (userWantsDisconnect_) {
    completionBlock(ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, "ZVCamera's Disconnect has been triggered"));
    return;
  }
  switch (cbPeripheral_->state()) {
    case platform::BLEPeripheralStateDisconnected:
    case platform::BLEPeripheralStateDisconnecting:
      // Stored before the manager is called, so the block is in place when the result arrives. A
      // peripheral still disconnecting is handled like a disconnected one and gets a new connect
      // request.
      connectionBlocks_.push_back(std::move(completionBlock));
      if (connectionTimeout() > 0) resetConnectionTimer();
      manager_->connectPeripheral(shared_from_this());
      break;
    case platform::BLEPeripheralStateConnecting:
      // Joins the attempt under way without a second request to the manager. The timer restarts
      // for everyone: with a time-out of 10 seconds, a second call after 8 seconds moves the end
      // of both to 18.
      connectionBlocks_.push_back(std::move(completionBlock));
      if (connectionTimeout() > 0) resetConnectionTimer();
      break;
    case platform::BLEPeripheralStateConnected:
      // Already connected: the caller is answered, but no connect notification is posted.
      completionBlock(nullptr);
      break;
  }
}

void ZVBLEPeripheralDevice::resetConnectionTimer() {
  stopConnectionTimer();
  // The time-out is kept in seconds and multiplied by 1e9 for nanoseconds, so 2.5 becomes
  // 2,500,000,000.
  connectionTimer_.start(connectionTimeout() * 1e9, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    // The waiting connects are ended before the manager is told to disconnect. The disconnect
    // event then finds their list empty and cannot answer them a second time.
    self->handleConnectionWithError(ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceNotReady, "BLE Peripheral not ready"));
    self->manager_->disconnectPeripheral(self);
  });
}

void ZVBLEPeripheralDevice::stopConnectionTimer() { connectionTimer_.stop(); }

void ZVBLEPeripheralDevice::handleConnectionWithError(const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  stopConnectionTimer();
  if (!error) {
    // Posted for a success only, and queued ahead of the connect blocks, so notification observers
    // hear of the connection before the callers do.
    onMain([self = shared_from_this()] {
      platform::NotificationCenter::defaultCenter().post(std::string(kZVBLEPeripheralDidConnectNotification),
                                                         self->notificationObject());
    });
  }
  // Each block hops on its own, after the notification.
  for (const auto& block : std::exchange(connectionBlocks_, {})) block(error);
}

// MARK: Disconnecting

void ZVBLEPeripheralDevice::disconnectWithCompletionBlock(CompletionBlock completionBlock) {
  queue_->async([self = shared_from_this(), completion = onMainQueue(std::move(completionBlock))]() mutable {
    // Set before the state is looked at, so even a disconnect that finds nothing to do makes later
    // connects fail as cancelled.
    self->userWantsDisconnect_ = true;
    if (self->cbPeripheral_->state() != platform::BLEPeripheralStateDisconnected) {
      ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelDebug, "disconnecting peripheral %s", self->identifier().c_str());
      // Waits for the platform's disconnect event, where handleDisconnectWithError() calls it; the
      // manager call only starts the disconnect.
      self->disconnectionBlocks_.push_back(std::move(completion));
      self->manager_->disconnectPeripheral(self);
    } else {
      completion(nullptr);
    }
  });
}

void ZVBLEPeripheralDevice::handleDisconnectWithError(const platform::ErrorPtr& platformError) {
  ZV_DCHECK_ON(queue_);
  platform::ErrorPtr error = platformError;
  // A null error is left to mean a disconnect that was asked for. A link lost without a platform
  // error gets one here, so that receivers can tell the two apart.
  if (!error && !userWantsDisconnect_) {
    error = ZVSDKError::errorWithCode(ZVSDKErrorCodeUnknown, "Peripheral disconnected for unknown reasons");
  }
  // Work that was under way on the link can never finish: a requested disconnect without a
  // platform error still ends it with an error, never with neither data nor error.
  const platform::ErrorPtr pendingError =
      error ? error : ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, "Peripheral disconnected");
  // The lists are detached before any block runs, so that whatever the blocks cause starts from
  // empty lists.
  auto disconnections = std::exchange(disconnectionBlocks_, {});
  // The wrappers go with the link. Keeping them would let discoverServices() answer from the old
  // connection's services after a reconnect.
  auto services = std::exchange(zvServices_, {});
  auto discoveries = std::exchange(discoverServiceCallbacks_, {});
  // A connect pending when the user asked to disconnect, or when the radio became unusable, can
  // no longer succeed; it ends now rather than at a time-out that may never come.
  std::vector<CompletionBlock> connections;
  platform::ErrorPtr connectionError;
  // Pending connects are not always ended. If the user did not ask to disconnect and the radio is
  // on, they stay with their timer running, so a connect made while the old link was still closing
  // survives that link's disconnect event.
  if (!connectionBlocks_.empty()) {
    if (userWantsDisconnect_) {
      connectionError = ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, "ZVCamera's Disconnect has been triggered");
    } else if (manager_->state() != platform::BLEManagerStatePoweredOn) {
      connectionError = pendingError;
    }
  }
  if (connectionError) {
    // Stopped along with the connects it guards; otherwise it would fire later and ask the manager
    // for another disconnect.
    stopConnectionTimer();
    connections = std::exchange(connectionBlocks_, {});
  }

  // The blocks hop on their own, in this order around the notification.
  for (const auto& block : disconnections) block(error);
  onMain([self = shared_from_this(), error] {
    platform::Value userInfo;
    if (error) {
      userInfo = platform::Value::dictionary(
          {{platform::Value(kZVBLEPeripheralDidDisconnectErrorKey), platform::Value::object(error)}});
    }
    platform::NotificationCenter::defaultCenter().post(std::string(kZVBLEPeripheralDidDisconnectNotification),
                                                       self->notificationObject(), std::move(userInfo));
  });
  for (const auto& block : connections) block(connectionError);
  // Link work gets pendingError, which is never null. For a requested disconnect without a
  // platform error, the disconnect blocks above receive null while an unfinished read receives the
  // cancelled error.
  for (const auto& service : services) service->handleDisconnectWithError(pendingError);
  for (const auto& discovery : discoveries) discovery.completionBlock({}, pendingError);
}

void ZVBLEPeripheralDevice::reset() {
  // Goes through the queue like the requests, so a connect made right after reset() finds the flag
  // already cleared.
  queue_->async([self = shared_from_this()] {
    self->userWantsDisconnect_ = false;
    self->zvServices_.clear();
    self->connectionBlocks_.clear();
    self->disconnectionBlocks_.clear();
    self->discoverServiceCallbacks_.clear();
  });
}

// MARK: Discovery

void ZVBLEPeripheralDevice::discoverServices(const std::vector<platform::BluetoothUUID>& serviceUUIDs,
                                             DiscoverServicesBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  if (cbPeripheral_->state() != platform::BLEPeripheralStateConnected) {
    completionBlock({}, notConnectedError());
    return;
  }
  // While earlier requests wait for the platform, a later one waits behind them even when its
  // service is known: answering it at once would let its read or write overtake theirs.
  auto known = filteredZVServices(zvServices_, serviceUUIDs);
  // discoverAnyService() asks for a single UUID, for which a non-empty result is the whole answer.
  if (!known.empty() && discoverServiceCallbacks_.empty()) {
    completionBlock(std::move(known), nullptr);
    return;
  }
  // Every stored record is paired with one platform call, even when its service is known, because
  // each platform answer takes exactly one record from the front.
  discoverServiceCallbacks_.push_back({std::move(completionBlock), serviceUUIDs});
  cbPeripheral_->discoverServices(serviceUUIDs);
}

void ZVBLEPeripheralDevice::discoverAnyService(const platform::BluetoothUUID& serviceUUID,
                                               DiscoverServiceBlock completionBlock) {
  discoverServices({serviceUUID}, [serviceUUID, completionBlock = std::move(completionBlock)](Services services,
                                                                                             platform::ErrorPtr error) {
    // The error is tested first, so that a failed discovery is not reported as a service the
    // peripheral lacks.
    if (error) {
      completionBlock(nullptr, error);
    } else if (services.empty()) {
      completionBlock(nullptr, serviceNotFoundError(serviceUUID));
    } else {
      // If several services share the UUID, the first one wrapped is used.
      completionBlock(services.front(), nullptr);
    }
  });
}

void ZVBLEPeripheralDevice::discoverCharacteristic(const platform::BluetoothUUID& characteristicUUID,
                                                   const platform::BluetoothUUID& serviceUUID,
                                                   DiscoverCharacteristicBlock completionBlock) {
  // Works in two steps, service and then characteristic, and an error in either ends the chain
  // with a null characteristic.
  discoverAnyService(serviceUUID, [characteristicUUID, serviceUUID, completionBlock = std::move(completionBlock)](
                                      std::shared_ptr<ZVBLEService> service, platform::ErrorPtr error) {
    if (error) {
      completionBlock(nullptr, error);
      return;
    }
    // The service may keep the callback below while it waits; a strong pointer in it would then
    // make the service keep itself alive.
    std::weak_ptr<ZVBLEService> weakService = service;
    service->discoverCharacteristics(
        {characteristicUUID}, [weakService, characteristicUUID, serviceUUID, completionBlock](
                                  ZVBLEService::Characteristics, platform::ErrorPtr error) {
          if (error) {
            completionBlock(nullptr, error);
            return;
          }
          auto service = weakService.lock();
          // The characteristic is looked up by UUID instead of being picked from the list passed
          // in. A service that is gone by now gives the same not-found error as a missing
          // characteristic.
          auto characteristic = service ? service->characteristicByUUID(characteristicUUID) : nullptr;
          if (!characteristic) {
            completionBlock(nullptr, characteristicNotFoundError(characteristicUUID, serviceUUID));
            return;
          }
          completionBlock(std::move(characteristic), nullptr);
        });
  });
}

// Keeps the order of the services and returns each at most once, even if several UUIDs match it:
// asking for A and B among services B, C, A gives B, A. An empty UUID list matches nothing.
ZVBLEPeripheralDevice::Services ZVBLEPeripheralDevice::filteredZVServices(
    const Services& services, const std::vector<platform::BluetoothUUID>& uuids) const {
  Services matching;
  for (const auto& service : services) {
    bool match = false;
    for (const auto& uuid : uuids) {
      ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelTrace, "compare: %s to %s", service->UUIDString().c_str(),
            uuid.uuidString().c_str());
      match = match || service->UUID() == uuid;
    }
    if (match) matching.push_back(service);
  }
  return matching;
}

ZVBLEPeripheralDevice::Services ZVBLEPeripheralDevice::wrappedCBServicesByPeripheral(
    const std::shared_ptr<platform::BLEPeripheral>& peripheral) {
  // Existing wrappers are kept because they carry queued reads, writes and observers; only new
  // platform services get one. The result therefore also holds services found by earlier
  // discoveries, and callers must filter it.
  for (const auto& service : peripheral->services()) {
    if (!zvServiceWithCBService(service)) zvServices_.push_back(std::make_shared<ZVBLEService>(service, queue_));
  }
  return zvServices_;
}

std::shared_ptr<ZVBLEService> ZVBLEPeripheralDevice::zvServiceWithCBService(
    const std::shared_ptr<platform::BLEService>& service) const {
  for (const auto& zvService : zvServices_) {
    // Compares the platform objects and not their UUIDs, so two services with the same UUID keep
    // separate wrappers.
    if (zvService->cbService() == service) return zvService;
  }
  return nullptr;
}

std::shared_ptr<ZVBLEService> ZVBLEPeripheralDevice::zvServiceWithCBCharacteristic(
    const std::shared_ptr<platform::BLECharacteristic>& characteristic) const {
  return zvServiceWithCBService(characteristic->service());
}

std::shared_ptr<ZVBLECharacteristic> ZVBLEPeripheralDevice::zvCharacteristicWithCBCharacteristic(
    const std::shared_ptr<platform::BLECharacteristic>& characteristic) const {
  // The service is matched by object, the characteristic by UUID within it. Once a disconnect or
  // reset() has cleared the wrappers this gives null, and the event handlers below drop the late
  // event.
  auto service = zvServiceWithCBCharacteristic(characteristic);
  return service ? service->characteristicByUUID(characteristic->uuid()) : nullptr;
}

// MARK: Reading and writing

void ZVBLEPeripheralDevice::readDataFromCharacteristic(const platform::BluetoothUUID& characteristicUUID,
                                                       const platform::BluetoothUUID& serviceUUID,
                                                       DataBlock completionBlock) {
  // Wrapped once at the entry, so every way out below reaches the caller on the main queue.
  auto complete = onMainQueue(std::move(completionBlock));
  // Holds the device weakly, so a read that waits in the queue does not prolong its life.
  queue_->async([weak = weak_from_this(), characteristicUUID, serviceUUID, complete] {
    auto self = weak.lock();
    if (!self) return;
    self->discoverCharacteristic(characteristicUUID, serviceUUID,
                                 [characteristicUUID, complete](std::shared_ptr<ZVBLECharacteristic> characteristic,
                                                                platform::ErrorPtr error) {
                                   if (error) {
                                     complete(std::nullopt, error);
                                     return;
                                   }
                                   characteristic->readValueWithBlock(
                                       [characteristicUUID, complete](std::optional<platform::Bytes> value,
                                                                      platform::ErrorPtr error) {
                                         if (error) {
                                           logReadFailure(characteristicUUID, error);
                                           complete(std::nullopt, error);
                                         } else {
                                           complete(std::move(value), nullptr);
                                         }
                                       });
                                 });
  });
}

void ZVBLEPeripheralDevice::readDataFromCharacteristics(const std::vector<platform::BluetoothUUID>& characteristicUUIDs,
                                                        const platform::BluetoothUUID& anyServiceUUID,
                                                        CharacteristicValuesBlock completionBlock) {
  // The reads of one request, answered once: with every value, or with the first error.
  struct Group {
    // Reads still unanswered. The device's queue alone touches the group after its creation, so
    // plain fields are enough.
    size_t pending = 0;
    bool finished = false;
    CharacteristicValues values;
    CharacteristicValuesBlock completion;

    // The flag makes the first result the only one, whichever path brings it.
    void finish(std::optional<CharacteristicValues> result, platform::ErrorPtr error) {
      if (finished) return;
      finished = true;
      completion(std::move(result), error);
    }
  };
  auto group = std::make_shared<Group>();
  // The callbacks of the reads share the group, which lives as long as one of them does.
  group->completion = onMainQueue(std::move(completionBlock));

  queue_->async([weak = weak_from_this(), characteristicUUIDs, anyServiceUUID, group] {
    auto self = weak.lock();
    if (!self) return;
    self->discoverAnyService(anyServiceUUID, [characteristicUUIDs, group](std::shared_ptr<ZVBLEService> service,
                                                                         platform::ErrorPtr error) {
      if (error) {
        group->finish(std::nullopt, error);
        return;
      }
      service->discoverCharacteristics(characteristicUUIDs, [characteristicUUIDs, group](
                                                                ZVBLEService::Characteristics characteristics,
                                                                platform::ErrorPtr error) {
        if (error) {
          group->finish(std::nullopt, error);
          return;
        }
        // Only what was asked for: a platform discovery also brings characteristics found earlier.
        std::erase_if(characteristics, [&](const std::shared_ptr<ZVBLECharacteristic>& c) {
          return !contains(characteristicUUIDs, c->UUID());
        });
        // Set to the full count before the first read starts; counting up inside the loop could
        // reach zero too early if an answer came at once.
        group->pending = characteristics.size();
        // With no read to count down, the request has to be answered here. Finding none of the
        // characteristics is a success with an empty map, whereas a single read reports a missing
        // one as an error.
        if (characteristics.empty()) {
          group->finish(CharacteristicValues{}, nullptr);
          return;
        }
        for (const auto& characteristic : characteristics) {
          characteristic->readValueWithBlock([group, uuid = characteristic->UUID()](std::optional<platform::Bytes> value,
                                                                                   platform::ErrorPtr error) {
            // All reads go out together, so answers still arrive after a failure. With three reads
            // and an error on the second, the count goes from 3 to 2, the error is reported, and
            // the third answer stops here.
            if (group->finished) return;
            if (error) {
              logReadFailure(uuid, error);
              group->finish(std::nullopt, error);
              return;
            }
            // An answer with neither value nor error still counts as done but leaves no entry in
            // the map.
            if (value) group->values[uuid.uuidString()] = std::move(*value);
            if (--group->pending == 0) group->finish(std::move(group->values), nullptr);
          });
        }
      });
    });
  });
}

void ZVBLEPeripheralDevice::writeData(const platform::Bytes& data, const platform::BluetoothUUID& characteristicUUID,
                                      const platform::BluetoothUUID& anyServiceUUID, CompletionBlock completionBlock) {
  auto complete = onMainQueue(std::move(completionBlock));
  queue_->async([weak = weak_from_this(), data, characteristicUUID, anyServiceUUID, complete] {
    auto self = weak.lock();
    if (!self) return;
    self->discoverCharacteristic(characteristicUUID, anyServiceUUID,
                                 [data, complete](std::shared_ptr<ZVBLECharacteristic> characteristic,
                                                  platform::ErrorPtr error) {
                                   if (error) {
                                     complete(error);
                                     return;
                                   }
                                   // The wrapped completion is never empty, even if the caller
                                   // passed none, so writeValue() takes its with-response path and
                                   // the acknowledgement is matched in order.
                                   characteristic->writeValue(data, complete);
                                 });
  });
}

// MARK: Notifications

void ZVBLEPeripheralDevice::observeNotificationForCharacteristicUUID(const platform::BluetoothUUID& characteristicUUID,
                                                                     const platform::BluetoothUUID& anyServiceUUID,
                                                                     const ZVBLEObserverObject& object,
                                                                     UpdateBlock updateBlock,
                                                                     CompletionBlock completionBlock) {
  auto complete = onMainQueue(std::move(completionBlock));
  // Noted before the wrapping below, which turns a missing block into one that does nothing and
  // could no longer be told apart.
  const bool hasUpdateBlock = static_cast<bool>(updateBlock);
  queue_->async([weak = weak_from_this(), characteristicUUID, anyServiceUUID, object,
                 updateBlock = onMainQueue(std::move(updateBlock)), hasUpdateBlock, complete]() mutable {
    auto self = weak.lock();
    if (!self) return;
    if (!hasUpdateBlock) {
      complete(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Must specify an update block"));
      return;
    }
    self->discoverCharacteristic(
        characteristicUUID, anyServiceUUID,
        [weak, object, updateBlock = std::move(updateBlock), complete](std::shared_ptr<ZVBLECharacteristic> found,
                                                                       platform::ErrorPtr error) {
          if (!weak.lock()) return;
          if (error) {
            complete(error);
            return;
          }
          // The characteristic calls the wrapped update block on the device's queue, and each call
          // hops on its own, so values reach the main queue in the order they came.
          found->addNotificationObserver(object, std::move(updateBlock), complete);
        });
  });
}

void ZVBLEPeripheralDevice::removeObserverForCharacteristicUUID(const platform::BluetoothUUID& characteristicUUID,
                                                                const platform::BluetoothUUID& serviceUUID,
                                                                const ZVBLEObserverObject& object) {
  queue_->async([weak = weak_from_this(), characteristicUUID, serviceUUID, object] {
    auto self = weak.lock();
    // Without a connection discovery could only fail, and the disconnect has already dropped the
    // wrappers together with their observers.
    if (!self || self->cbPeripheral_->state() != platform::BLEPeripheralStateConnected) return;
    // Taking the same way as a registration puts the removal behind an earlier one that still
    // waits for its service. Removing directly could find no observer yet, and the registration
    // would then outlive it.
    self->discoverCharacteristic(characteristicUUID, serviceUUID,
                                 [weak, object](std::shared_ptr<ZVBLECharacteristic> found, platform::ErrorPtr error) {
                                   if (!weak.lock() || error) return;
                                   found->removeNotificationObserver(object);
                                 });
  });
}

// MARK: Platform peripheral events

void ZVBLEPeripheralDevice::peripheralDidDiscoverServices(const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                                          platform::ErrorPtr error) {
  ZV_DCHECK_ON(queue_);
  // Wrapped even if nobody waits, so that later requests can be answered from the list.
  auto services = wrappedCBServicesByPeripheral(peripheral);
  if (discoverServiceCallbacks_.empty()) return;
  // Moved out and erased before it is called, because the completion may ask for another service
  // and append to this vector.
  auto record = std::move(discoverServiceCallbacks_.front());
  discoverServiceCallbacks_.erase(discoverServiceCallbacks_.begin());
  record.completionBlock(filteredZVServices(services, record.requestedServiceUUIDs), error);
}

void ZVBLEPeripheralDevice::peripheralDidDiscoverCharacteristicsForService(
    const std::shared_ptr<platform::BLEPeripheral>&, const std::shared_ptr<platform::BLEService>& service,
    platform::ErrorPtr error) {
  ZV_DCHECK_ON(queue_);
  // An event for a service without a wrapper is ignored; otherwise the error goes along, and the
  // service completes its own waiting discoveries.
  if (auto zvService = zvServiceWithCBService(service)) zvService->handleDiscoverCharacteristics(service->characteristics(), error);
}

void ZVBLEPeripheralDevice::peripheralDidUpdateValueForCharacteristic(
    const std::shared_ptr<platform::BLEPeripheral>&, const std::shared_ptr<platform::BLECharacteristic>& characteristic,
    platform::ErrorPtr error) {
  ZV_DCHECK_ON(queue_);
  if (auto zvCharacteristic = zvCharacteristicWithCBCharacteristic(characteristic)) {
    // On an error the platform object may still hold an earlier value, so none is passed on.
    zvCharacteristic->handleReadValue(error ? std::nullopt : characteristic->value(), error);
  }
}

void ZVBLEPeripheralDevice::peripheralDidWriteValueForCharacteristic(
    const std::shared_ptr<platform::BLEPeripheral>&, const std::shared_ptr<platform::BLECharacteristic>& characteristic,
    platform::ErrorPtr error) {
  ZV_DCHECK_ON(queue_);
  if (auto zvCharacteristic = zvCharacteristicWithCBCharacteristic(characteristic)) {
    // The event does not say which write it acknowledges; the wrapper completes the oldest one
    // waiting.
    zvCharacteristic->handleWrittenValueWithError(error);
  }
}

void ZVBLEPeripheralDevice::peripheralDidUpdateNotificationStateForCharacteristic(
    const std::shared_ptr<platform::BLEPeripheral>&, const std::shared_ptr<platform::BLECharacteristic>& characteristic,
    platform::ErrorPtr error) {
  ZV_DCHECK_ON(queue_);
  if (auto zvCharacteristic = zvCharacteristicWithCBCharacteristic(characteristic)) {
    // Only the error is passed, since the wrapper reads the new on or off state from the platform
    // characteristic itself.
    zvCharacteristic->handleUpdateNotificationStateWithError(error);
  }
}
