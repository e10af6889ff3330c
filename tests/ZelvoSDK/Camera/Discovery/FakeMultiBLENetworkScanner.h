#pragma once
// The real shared BLE scanner, driven by the test: its inner scanner has no central, so it
// scans while observers are registered and reports the results the test hands it, as the
// inner scanner would. Counts the scans it starts.

#include <atomic>
#include <memory>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVMultiBLENetworkScanner.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"

class FakeMultiBLENetworkScanner final : public ZVMultiBLENetworkScanner {
 public:
  FakeMultiBLENetworkScanner();

  void registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) override;

  void addResult(const std::shared_ptr<ZVBLEScanResult>& result);
  void removeResult(const std::shared_ptr<ZVBLEScanResult>& result);

  int scansStarted() const { return scansStarted_.load(); }

  // A scan result whose connectable leads to `peripheral`.
  static std::shared_ptr<ZVBLEScanResult> resultFor(std::shared_ptr<ZVBLEPeripheral> peripheral);

 private:
  std::atomic<int> scansStarted_{0};
};
