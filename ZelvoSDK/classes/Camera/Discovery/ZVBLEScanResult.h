#pragma once
// One peripheral found by the shared BLE scanner. Only the part the peripheral monitor reads is
// declared here; discovery's scan result provides it. Observers of the shared scanner read it as
// the ZVBLEScannedPeripheral of the BLE core: the connectable's peripheral.

#include <memory>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEScannedPeripheral.h"

class ZVBLEScanResult : public ZVBLEScannedPeripheral {
 public:
  virtual std::shared_ptr<ZVBLEConnectable> connectable() const = 0;

  std::shared_ptr<ZVBLEPeripheral> scannedPeripheral() const final {
    auto link = connectable();
    return link ? link->peripheral() : nullptr;
  }
};
