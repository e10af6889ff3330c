#pragma once
// One peripheral found by the shared BLE scanner. Only the part the peripheral monitor reads is
// declared here; discovery's scan result provides it.

#include <memory>

class ZVBLEConnectable;

class ZVBLEScanResult {
 public:
  virtual ~ZVBLEScanResult() = default;
  virtual std::shared_ptr<ZVBLEConnectable> connectable() const = 0;
};
