#pragma once
// A shared BLE scanner driven by the test: it scans while observers are registered and reports
// the results the test hands it, under its own lock, as the real one does.

#include <memory>
#include <mutex>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLESharedScanner.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVMultiBLENetworkScannerObserver.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"

class FakeMultiBLENetworkScanner final : public ZVBLESharedScanner,
                                         public std::enable_shared_from_this<FakeMultiBLENetworkScanner> {
 public:
  void registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) override;
  void unregisterObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) override;

  // Reports to every registered observer, over a copy of the list, while holding the lock.
  void addResult(const std::shared_ptr<ZVBLEScanResult>& result);
  void removeResult(const std::shared_ptr<ZVBLEScanResult>& result);

  bool isScanning() const;
  size_t observerCount() const;
  int scansStarted() const;

  // A scan result whose connectable leads to `peripheral`.
  static std::shared_ptr<ZVBLEScanResult> resultFor(std::shared_ptr<ZVBLEPeripheral> peripheral);

 private:
  template <class Report>
  void report(const Report& call);

  // Recursive: an observer may unregister from inside a report.
  mutable std::recursive_mutex mutex_;
  std::vector<std::weak_ptr<ZVMultiBLENetworkScannerObserver>> observers_;
  bool scanning_ = false;
  int scansStarted_ = 0;
};
