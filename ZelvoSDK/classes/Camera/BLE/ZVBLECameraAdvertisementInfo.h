#pragma once
// A camera's BLE advertisement, decoded: the manufacturer data (scheme version, status flags,
// model number, capability bits, mobile-offload status) and the scan response's service data
// (the ends of the MAC address and of the serial number). The parsers are chosen by the scheme
// version the manufacturer data announces. Missing fields read as false, 0 or none.
// Plain and synchronous; once shared it is only read, from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

class ZVMobileOffloadStatus;

class ZVBLECameraAdvertisementInfo {
 public:
  // The maker's Bluetooth company identifier, first in its manufacturer data (little endian).
  static constexpr uint16_t kCompanyIdentifier = 0x02F2;

  // Capability bits.
  // Commands and status over BLE.
  static constexpr uint64_t kCapabilityCommandAndControl = 0x01;
  // The newer BLE Wi-Fi on-boarding.
  static constexpr uint64_t kCapabilityWirelessTwoDotZero = 0x10;
  // The manufacturer data carries the mobile-offload status byte.
  static constexpr uint64_t kCapabilityMobileOffloadStatus = 0x20;

  // None when `advertisement` (a dictionary keyed by the platform's advertisement keys) is not a
  // dictionary or holds no manufacturer data.
  static std::shared_ptr<ZVBLECameraAdvertisementInfo> create(const platform::Value& advertisement);
  // Byte 2 when the data starts with the maker's company identifier, else 0.
  static uint64_t advertisementSchemeVersion(platform::ByteView manufacturerData);

  // Empty: every flag off, no capability (stand-ins in tests derive from it).
  ZVBLECameraAdvertisementInfo() = default;
  virtual ~ZVBLECameraAdvertisementInfo() = default;

  // Whether `capability` AND `mask` has a non-zero low byte.
  virtual bool hasCapability(uint64_t mask) const;

  uint64_t schemaVersion() const { return schemaVersion_; }
  bool isPowerOn() const { return powerOn_; }
  bool isWiFiOn() const { return wiFiOn_; }
  bool isPairingModeEnabled() const { return pairingModeEnabled_; }
  bool isCentralRoleEnabled() const { return centralRoleEnabled_; }
  const std::optional<uint64_t>& modelNumber() const { return modelNumber_; }
  const std::optional<std::string>& lastFourSerialNumber() const { return lastFourSerialNumber_; }
  const std::optional<std::string>& lastEightMacAddress() const { return lastEightMacAddress_; }
  const std::shared_ptr<const ZVMobileOffloadStatus>& mobileOffloadStatus() const { return mobileOffloadStatus_; }
  uint64_t capability() const { return capability_; }
  void setCapability(uint64_t capability) { capability_ = capability; }
  const std::optional<platform::Dictionary>& manufacturerDictionary() const { return manufacturerDictionary_; }
  void setManufacturerDictionary(std::optional<platform::Dictionary> d) { manufacturerDictionary_ = std::move(d); }
  const std::optional<platform::Dictionary>& serviceDictionary() const { return serviceDictionary_; }
  void setServiceDictionary(std::optional<platform::Dictionary> d) { serviceDictionary_ = std::move(d); }

  std::string description() const;

 private:
  void decode(platform::ByteView manufacturerData, std::optional<platform::ByteView> serviceData);

  uint64_t schemaVersion_ = 0;
  bool powerOn_ = false;
  bool wiFiOn_ = false;
  bool pairingModeEnabled_ = false;
  bool centralRoleEnabled_ = false;
  std::optional<uint64_t> modelNumber_;
  std::optional<std::string> lastFourSerialNumber_;
  std::optional<std::string> lastEightMacAddress_;
  std::shared_ptr<const ZVMobileOffloadStatus> mobileOffloadStatus_;
  uint64_t capability_ = 0;
  std::optional<platform::Dictionary> manufacturerDictionary_;
  std::optional<platform::Dictionary> serviceDictionary_;
};
