#pragma once
// A camera seen by the BLE scanner (network type 1): identity from its advertisement, the BLE
// connectable made from the peripheral and its decoded advertisement, the time at which it lapses
// unless a new advertisement renews it, and the flags it advertised as extra attributes. It never
// carries a firmware version when scanned; its resolver (a new one at every call) reads the
// camera's device information to fill in model, version and name.
// Filled in by the scanner before it is reported; afterwards only a resolver changes it, on the
// main queue. A mutex guards the fields a resolver writes, so any thread may read it.
// Observers of the shared scanner read it as the ZVBLEScannedPeripheral of the BLE core: the
// connectable's peripheral.

#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResult.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEScannedPeripheral.h"
#include "platform/dispatch/Clock.h"

// Extra-attribute keys of a BLE result. The pairing-mode value's "AttributeKey_" is what clients
// match on.
inline constexpr std::string_view kZVCameraScanResultAttribute_PairingModeEnabled =
    "ZVCameraScanResultAttributeKey_PairingModeEnabled";
inline constexpr std::string_view kZVCameraScanResultAttribute_CameraPoweredOn =
    "ZVCameraScanResultAttribute_CameraPoweredOn";
inline constexpr std::string_view kZVCameraScanResultAttribute_WiFiPoweredOn = "ZVCameraScanResultAttribute_WiFiPoweredOn";
// A ZVMobileOffloadStatus in the object slot.
inline constexpr std::string_view kZVCameraScanResultAttribute_MobileOffloadStatus =
    "ZVCameraScanResultAttribute_MobileOffloadStatus";

class ZVBLEScanResult : public ZVScanResult,
                        public ZVBLEScannedPeripheral,
                        public std::enable_shared_from_this<ZVBLEScanResult> {
 public:
  ZVBLEScanResult(std::string identifier, std::shared_ptr<ZVBLEConnectable> connectable)
      : identifier_(std::move(identifier)), connectable_(std::move(connectable)) {}

  ZVNetworkType networkType() const override { return ZVNetworkTypeBLE; }
  std::string identifier() const override { return identifier_; }
  std::optional<std::string> displayName() const override;
  std::optional<ZVVersion> version() const override;
  uint64_t model() const override;
  std::shared_ptr<ZVConnectable> connectable() const override { return connectable_; }
  // A new resolver for this result at every call.
  std::shared_ptr<ZVScanResultResolver> resolver() const override;
  platform::Value extraAttributes() const override { return extraAttributes_; }

  const std::shared_ptr<ZVBLEConnectable>& bleConnectable() const { return connectable_; }
  std::shared_ptr<ZVBLEPeripheral> scannedPeripheral() const override;
  platform::Clock::TimePoint expirationDate() const { return expirationDate_; }

  void setDisplayName(std::optional<std::string> displayName);
  void setVersion(std::optional<ZVVersion> version);
  void setModel(uint64_t model);
  void setExpirationDate(platform::Clock::TimePoint date) { expirationDate_ = date; }
  void setExtraAttributes(platform::Value attributes) { extraAttributes_ = std::move(attributes); }

  std::string description() const;

 private:
  const std::string identifier_;
  const std::shared_ptr<ZVBLEConnectable> connectable_;
  mutable std::mutex mutex_;  // guards the three below
  std::optional<std::string> displayName_;
  std::optional<ZVVersion> version_;
  uint64_t model_ = 0;
  platform::Clock::TimePoint expirationDate_{};
  platform::Value extraAttributes_{platform::Dictionary()};
};
