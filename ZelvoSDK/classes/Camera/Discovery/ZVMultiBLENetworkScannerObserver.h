#pragma once
// An observer of the shared BLE scanner. While the scanner scans, every result it adds or removes
// is passed to each registered observer, synchronously, on the scanner's thread and under its
// lock. An observer may unregister itself (or another) inside the call; no other observer of that
// round is skipped.

#include <memory>

class ZVMultiBLENetworkScanner;
class ZVBLEScanResult;

class ZVMultiBLENetworkScannerObserver {
 public:
  virtual ~ZVMultiBLENetworkScannerObserver() = default;
  virtual void scannerDidAddScanResult(const std::shared_ptr<ZVMultiBLENetworkScanner>& scanner,
                                       const std::shared_ptr<ZVBLEScanResult>& scanResult) = 0;
  virtual void scannerDidRemoveScanResult(const std::shared_ptr<ZVMultiBLENetworkScanner>& scanner,
                                          const std::shared_ptr<ZVBLEScanResult>& scanResult) = 0;
};
