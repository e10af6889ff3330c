#pragma once
// Hears that a BLE scan result lapsed without being renewed; called on the main queue.

#include <memory>

class ZVBLEScanResult;

class ZVBLEScanResultExpirationNotifierDelegate {
 public:
  virtual ~ZVBLEScanResultExpirationNotifierDelegate() = default;
  virtual void scanResultDidExpire(const std::shared_ptr<ZVBLEScanResult>& scanResult) = 0;
};
