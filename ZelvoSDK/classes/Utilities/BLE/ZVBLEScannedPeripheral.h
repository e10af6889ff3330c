#pragma once
// What an observer reads of one result of the shared BLE scanner (discovery's ZVBLEScanResult):
// the peripheral it saw, the one its connectable was made with.

#include <memory>

class ZVBLEPeripheral;

class ZVBLEScannedPeripheral {
 public:
  virtual ~ZVBLEScannedPeripheral() = default;
  // None when the result leads to no peripheral.
  virtual std::shared_ptr<ZVBLEPeripheral> scannedPeripheral() const = 0;
};
