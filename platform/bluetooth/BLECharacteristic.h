#pragma once
// One GATT characteristic of a discovered service, as the central last learned it: UUID,
// properties, last value and whether notifications are on. Made and updated by the central on
// its queue; read it there too.

#include <memory>
#include <optional>
#include <string>

#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"

namespace platform {

class BLEService;

class BLECharacteristic {
 public:
  BLECharacteristic(BLEHandle handle, BluetoothUUID uuid, uint32_t properties, std::weak_ptr<BLEService> service);

  BLEHandle handle() const { return handle_; }
  const BluetoothUUID& uuid() const { return uuid_; }
  uint32_t properties() const { return properties_; }
  std::shared_ptr<BLEService> service() const { return service_.lock(); }
  // None until a read answer or a notification brought one.
  const std::optional<Bytes>& value() const { return value_; }
  bool isNotifying() const { return notifying_; }

  std::string description() const;

 private:
  friend class BLECentralManager;
  friend class BLEPeripheral;

  BLEHandle handle_;
  BluetoothUUID uuid_;
  uint32_t properties_;
  std::weak_ptr<BLEService> service_;
  std::optional<Bytes> value_;
  bool notifying_ = false;
};

}  // namespace platform
