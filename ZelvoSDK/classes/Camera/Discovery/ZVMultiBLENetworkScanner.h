#pragma once
// One BLE scanner shared by several observers: it scans while at least one observer is
// registered and passes every addition and removal of the scanner on to each of them, naming
// itself as the scanner. Observers are held weakly and named by owner, so an observer may
// unregister from its destructor (with its weak_from_this()) and from inside an observer call.
// Any thread may call it: registration, unregistration and forwarding share one (re-entrant)
// lock. Observers see it as the ZVBLESharedScanner of the BLE core.

#include <memory>
#include <mutex>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerDelegate.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLESharedScanner.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVMultiBLENetworkScannerObserver.h"

class ZVMultiBLENetworkScanner : public ZVBLESharedScanner,
                                 public ZVNetworkScannerDelegate,
                                 public std::enable_shared_from_this<ZVMultiBLENetworkScanner> {
 public:
  // Becomes `scanner`'s delegate; releasing it clears that delegate.
  static std::shared_ptr<ZVMultiBLENetworkScanner> create(std::shared_ptr<ZVBLENetworkScanner> scanner);
  ~ZVMultiBLENetworkScanner() override;

  const std::shared_ptr<ZVBLENetworkScanner>& scanner() const { return scanner_; }
  // Also set on the inner scanner, for its next start.
  void setServiceUUIDs(std::vector<platform::BluetoothUUID> uuids);

  void registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) override;
  void unregisterObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) override;
  // Starts the inner scanner when it is idle and an observer is registered.
  void start();
  // Stops the inner scanner when no observer is left.
  void stop();
  bool isScanning() const { return scanner_->isScanning(); }
  size_t observerCount() const;

  // ZVNetworkScannerDelegate
  void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                               const std::shared_ptr<ZVScanResult>& scanResult) override;
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                                  const std::shared_ptr<ZVScanResult>& scanResult) override;

 protected:
  // Not `scanner`'s delegate: for a subclass that hands the results on itself.
  explicit ZVMultiBLENetworkScanner(std::shared_ptr<ZVBLENetworkScanner> scanner) : scanner_(std::move(scanner)) {}

 private:
  template <class Report>
  void forward(const std::shared_ptr<ZVScanResult>& scanResult, const Report& report);

  const std::shared_ptr<ZVBLENetworkScanner> scanner_;
  mutable std::recursive_mutex mutex_;  // guards observers_ and serialises forwarding
  std::vector<std::weak_ptr<ZVMultiBLENetworkScannerObserver>> observers_;
  std::vector<platform::BluetoothUUID> serviceUUIDs_;
};
