#pragma once
// Makes the network scanners the camera scanner asks for. This host has no legacy Wi-Fi or mDNS
// camera scanner: those answer none.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/BluetoothUUID.h"

class ZVNetworkScanner;

class ZVNetworkScannerProvider {
 public:
  static std::shared_ptr<ZVNetworkScanner> mDNSNetworkScannerWithServiceType(const std::optional<std::string>& serviceType);
  static std::shared_ptr<ZVNetworkScanner> legacyNetworkScanner();
  // A new BLE scanner on the shared central, scanning for `serviceUUIDs`.
  static std::shared_ptr<ZVNetworkScanner> BLENetworkScannerWithServiceUUIDs(std::vector<platform::BluetoothUUID> serviceUUIDs);
  static std::shared_ptr<ZVNetworkScanner> ethernetNetworkScanner();
};
