#pragma once
// What leads from a BLE scan result to the camera's peripheral. Only the part the peripheral
// monitor reads is declared here; discovery's connectable provides it.

#include <memory>

class ZVBLEPeripheral;

class ZVBLEConnectable {
 public:
  virtual ~ZVBLEConnectable() = default;
  // The peripheral the connectable was made with.
  virtual std::shared_ptr<ZVBLEPeripheral> peripheral() const = 0;
};
