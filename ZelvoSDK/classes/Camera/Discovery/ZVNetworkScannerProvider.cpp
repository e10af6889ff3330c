/*
 * Builds the BLE and Ethernet scanners and answers null for the mDNS and legacy ones, so callers
 * must check before starting a scanner.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerProvider.h"

#include "ZelvoSDK/classes/Camera/Discovery/OSX/ZVEthernetNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"

std::shared_ptr<ZVNetworkScanner> ZVNetworkScannerProvider::mDNSNetworkScannerWithServiceType(
    const std::optional<std::string>&) {
  return nullptr;
}

std::shared_ptr<ZVNetworkScanner> ZVNetworkScannerProvider::legacyNetworkScanner() { return nullptr; }

std::shared_ptr<ZVNetworkScanner> ZVNetworkScannerProvider::BLENetworkScannerWithServiceUUIDs(
    std::vector<platform::BluetoothUUID> serviceUUIDs) {
  auto scanner = ZVBLENetworkScanner::create();
  // Set before the scanner is handed out, so that its first start already looks for these
  // services.
  scanner->setServiceUUIDs(std::move(serviceUUIDs));
  return scanner;
}

std::shared_ptr<ZVNetworkScanner> ZVNetworkScannerProvider::ethernetNetworkScanner() {
  return ZVEthernetNetworkScanner::create();
}
