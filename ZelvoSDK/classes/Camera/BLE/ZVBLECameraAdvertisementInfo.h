#pragma once
// A camera's parsed BLE advertisement. Only the part the BLE command sender reads is declared
// here; discovery's advertisement parser provides it. Immutable: any thread.

#include <cstdint>

class ZVBLECameraAdvertisementInfo {
 public:
  // Command and control over BLE.
  static constexpr uint64_t kCapabilityCommandAndControl = 1;

  virtual ~ZVBLECameraAdvertisementInfo() = default;
  // Whether the advertised capability value has all of `capability`'s bits.
  virtual bool hasCapability(uint64_t capability) const = 0;
};
