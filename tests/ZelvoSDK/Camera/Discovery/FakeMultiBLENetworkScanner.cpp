/*
 * Lets a test play the inner scanner's part: results handed in go through the shared scanner's own
 * delegate callbacks to its observers, and registrations that set scanning off are counted.
 */
#include "FakeMultiBLENetworkScanner.h"

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"

FakeMultiBLENetworkScanner::FakeMultiBLENetworkScanner() : ZVMultiBLENetworkScanner(ZVBLENetworkScanner::create(nullptr)) {}

void FakeMultiBLENetworkScanner::registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) {
  const bool wasScanning = isScanning();
  ZVMultiBLENetworkScanner::registerObserver(observer);
  // Counts only the step from idle to scanning, so a second observer joining a running scan adds
  // nothing.
  if (!wasScanning && isScanning()) ++scansStarted_;
}

void FakeMultiBLENetworkScanner::addResult(const std::shared_ptr<ZVBLEScanResult>& result) {
  scannerDidAddScanResult(scanner(), result);
}

void FakeMultiBLENetworkScanner::removeResult(const std::shared_ptr<ZVBLEScanResult>& result) {
  scannerDidRemoveScanResult(scanner(), result);
}

std::shared_ptr<ZVBLEScanResult> FakeMultiBLENetworkScanner::resultFor(std::shared_ptr<ZVBLEPeripheral> peripheral) {
  // Read before the pointer is moved into the connectable; a null peripheral gives an empty
  // identifier.
  const std::string identifier = peripheral ? peripheral->identifier() : std::string();
  return std::make_shared<ZVBLEScanResult>(identifier, ZVBLEConnectable::create(std::move(peripheral), nullptr));
}
