#pragma once
// One sensor a camera's scan found: besides name and address, its address type (0 public, 1
// private), the signal strength the camera measured, and the 16-bit and 128-bit service UUIDs it
// advertises, as the camera sent them (absent when the camera sent none). Immutable: any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Models/Values/ZVBLESensor.h"
#include "platform/foundation/Value.h"

class ZVBLESensorScanResult : public ZVBLESensor {
 public:
  ZVBLESensorScanResult(std::string name, std::string address, int64_t addressType, int64_t signalStrength,
                        std::optional<platform::Value> shortUUIDs, std::optional<platform::Value> longUUIDs)
      : ZVBLESensor(std::move(name), std::move(address)),
        addressType_(addressType),
        signalStrength_(signalStrength),
        shortUUIDs_(std::move(shortUUIDs)),
        longUUIDs_(std::move(longUUIDs)) {}

  // "Public", "Private", or "Unknown / Invalid".
  static std::string stringFromAddressType(int64_t addressType);

  int64_t addressType() const { return addressType_; }
  int64_t signalStrength() const { return signalStrength_; }
  const std::optional<platform::Value>& shortUUIDs() const { return shortUUIDs_; }
  const std::optional<platform::Value>& longUUIDs() const { return longUUIDs_; }

  std::string description() const override;

 private:
  int64_t addressType_;
  int64_t signalStrength_;
  std::optional<platform::Value> shortUUIDs_;
  std::optional<platform::Value> longUUIDs_;
};
