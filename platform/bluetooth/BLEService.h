#pragma once
// One GATT service of a connected peripheral with the characteristics discovered so far. Made and
// updated by the central on its queue; read it there too.

#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/BLECharacteristic.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BluetoothUUID.h"

namespace platform {

class BLEPeripheral;

class BLEService : public std::enable_shared_from_this<BLEService> {
 public:
  BLEService(BLEHandle handle, BluetoothUUID uuid, bool isPrimary, std::weak_ptr<BLEPeripheral> peripheral);

  BLEHandle handle() const { return handle_; }
  const BluetoothUUID& uuid() const { return uuid_; }
  bool isPrimary() const { return primary_; }
  std::shared_ptr<BLEPeripheral> peripheral() const { return peripheral_.lock(); }
  // In the order of first discovery.
  const std::vector<std::shared_ptr<BLECharacteristic>>& characteristics() const { return characteristics_; }
  std::shared_ptr<BLECharacteristic> characteristicWithHandle(BLEHandle handle) const;

  std::string description() const;

 private:
  friend class BLECentralManager;

  BLEHandle handle_;
  BluetoothUUID uuid_;
  bool primary_;
  std::weak_ptr<BLEPeripheral> peripheral_;
  std::vector<std::shared_ptr<BLECharacteristic>> characteristics_;
};

}  // namespace platform
