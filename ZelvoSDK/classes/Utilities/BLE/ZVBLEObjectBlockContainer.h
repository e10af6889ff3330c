#pragma once
// One observer's callbacks on one characteristic: the update callback for every value, and the
// completion that reports once whether notifications came on. Used on the BLE central's queue.

#include <functional>
#include <optional>
#include <string>

#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

// A value (none with an error) or an error.
using ZVBLEUpdateBlock = std::function<void(std::optional<platform::Bytes> data, platform::ErrorPtr error)>;
using ZVBLECompletionBlock = std::function<void(platform::ErrorPtr error)>;

class ZVBLEObjectBlockContainer {
 public:
  ZVBLEObjectBlockContainer(platform::BluetoothUUID characteristicUUID, ZVBLEUpdateBlock updateBlock,
                            ZVBLECompletionBlock completionBlock);

  const platform::BluetoothUUID& characteristicUUID() const { return characteristicUUID_; }
  const ZVBLEUpdateBlock& updateBlock() const { return updateBlock_; }
  const ZVBLECompletionBlock& completionBlock() const { return completionBlock_; }
  // Hands the completion out and clears it, so that it runs at most once.
  ZVBLECompletionBlock takeCompletionBlock();

  std::string description() const;

 private:
  platform::BluetoothUUID characteristicUUID_;
  ZVBLEUpdateBlock updateBlock_;
  ZVBLECompletionBlock completionBlock_;
};
