#pragma once
// Where one BLE request goes: the camera's peripheral, the characteristics to write (the first)
// or read (one or several), the characteristic whose notifications carry the answer, and their
// service. Immutable once made: any thread may read it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/BluetoothUUID.h"

class ZVBLEPeripheral;

class ZVBLECameraRequest {
 public:
  ZVBLECameraRequest(std::shared_ptr<ZVBLEPeripheral> peripheral, std::vector<platform::BluetoothUUID> characteristicUUIDs,
                     std::optional<platform::BluetoothUUID> responseCharacteristicUUID,
                     platform::BluetoothUUID serviceUUID);
  // No response characteristic.
  ZVBLECameraRequest(std::shared_ptr<ZVBLEPeripheral> peripheral, std::vector<platform::BluetoothUUID> characteristicUUIDs,
                     platform::BluetoothUUID serviceUUID);
  virtual ~ZVBLECameraRequest() = default;

  // A request without one cannot start.
  const std::shared_ptr<ZVBLEPeripheral>& peripheral() const { return peripheral_; }
  const std::vector<platform::BluetoothUUID>& characteristicUUIDs() const { return characteristicUUIDs_; }
  const std::optional<platform::BluetoothUUID>& responseCharacteristicUUID() const { return responseCharacteristicUUID_; }
  const platform::BluetoothUUID& serviceUUID() const { return serviceUUID_; }

  virtual std::string description() const;

 protected:
  // The fields every description starts with.
  std::string describeFields(const char* className) const;

 private:
  std::shared_ptr<ZVBLEPeripheral> peripheral_;
  std::vector<platform::BluetoothUUID> characteristicUUIDs_;
  std::optional<platform::BluetoothUUID> responseCharacteristicUUID_;
  platform::BluetoothUUID serviceUUID_;
};

using ZVBLECameraRequestPtr = std::shared_ptr<const ZVBLECameraRequest>;
