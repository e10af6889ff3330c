#pragma once
// One discovered characteristic of a BLE peripheral. The platform answers reads, writes and
// notification switches without saying which request an answer belongs to, so the wrapper queues
// completions and matches answers to them first in, first out; it also shares one notification
// subscription among any number of observers.
// Runs on the BLE central's queue only (given at creation, and checked); completions and callbacks
// are called synchronously there.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainer.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainerMap.h"
#include "platform/bluetooth/BLECharacteristic.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

class ZVBLECharacteristic {
 public:
  using ReadBlock = ZVBLEUpdateBlock;
  using WriteBlock = ZVBLECompletionBlock;

  ZVBLECharacteristic(std::shared_ptr<platform::BLECharacteristic> characteristic, platform::DispatchQueuePtr queue);

  const std::string& UUIDString() const { return cbCharacteristic_->uuid().uuidString(); }
  const platform::BluetoothUUID& UUID() const { return cbCharacteristic_->uuid(); }
  const std::shared_ptr<platform::BLECharacteristic>& cbCharacteristic() const { return cbCharacteristic_; }

  // The platform reports notifications on and no switch-off is under way.
  bool isNotificationEnabled() const;
  bool isEnableNotificationsPending() const { return enableNotificationsPending_; }
  bool isDisableNotificationsPending() const { return disableNotificationsPending_; }

  // One platform read per call; the answers complete the reads in order.
  void readValueWithBlock(ReadBlock block);
  // With a completion: a write with response, completed by its acknowledgement in order. Without:
  // a write without response.
  void writeValue(const platform::Bytes& value, WriteBlock completionBlock);

  // Registers (or replaces) the observer's callbacks; switches notifications on when needed. The
  // completion reports once that they are on, or the error of the switch-on.
  void addNotificationObserver(const ZVBLEObserverObject& observer, ZVBLEUpdateBlock updateBlock,
                               ZVBLECompletionBlock completionBlock);
  // Switches notifications off when the last observer leaves.
  void removeNotificationObserver(const ZVBLEObserverObject& observer);

  // Platform answers, from the peripheral device.
  void handleReadValue(const std::optional<platform::Bytes>& value, const platform::ErrorPtr& error);
  void handleWrittenValueWithError(const platform::ErrorPtr& error);
  void handleUpdateNotificationStateWithError(const platform::ErrorPtr& error);
  // Completes every read and write under way, and every observer's update callback, with `error`.
  void handleDisconnectWithError(const platform::ErrorPtr& error);

  std::string description() const;

 private:
  void requestNotifications(bool enabled);

  bool enableNotificationsPending_ = false;
  bool disableNotificationsPending_ = false;
  std::shared_ptr<platform::BLECharacteristic> cbCharacteristic_;
  const platform::DispatchQueuePtr queue_;
  std::vector<ReadBlock> readBlocks_;
  std::vector<WriteBlock> writeBlocks_;
  ZVBLEObjectBlockContainerMap observerObjectToBlockContainerMap_;
};
