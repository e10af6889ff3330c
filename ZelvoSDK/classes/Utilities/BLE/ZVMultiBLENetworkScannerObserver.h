#pragma once
// An observer of the shared BLE scanner (discovery's ZVMultiBLENetworkScanner). While the scanner
// scans, every result it adds or removes is passed to each registered observer, synchronously, on
// the scanner's thread and under its lock. An observer may unregister itself (or another) inside
// the call; no other observer of that round is skipped.
// The calls name the scanner and its result by the parts an observer below discovery reads, so
// that the BLE core can observe a scanner that lives above it.

#include <memory>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEScannedPeripheral.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLESharedScanner.h"

class ZVMultiBLENetworkScannerObserver {
 public:
  virtual ~ZVMultiBLENetworkScannerObserver() = default;
  virtual void scannerDidAddScanResult(const std::shared_ptr<ZVBLESharedScanner>& scanner,
                                       const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) = 0;
  virtual void scannerDidRemoveScanResult(const std::shared_ptr<ZVBLESharedScanner>& scanner,
                                          const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) = 0;
};
