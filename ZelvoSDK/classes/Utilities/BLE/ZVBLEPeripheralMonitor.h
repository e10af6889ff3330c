#pragma once
// Watches whether one BLE peripheral, named by its identifier, is still around: listens to the
// shared BLE scanner (discovery's ZVMultiBLENetworkScanner), reports every sighting, and reports a
// time-out once the peripheral has not shown up for the given time. Offered to clients; nothing in
// the SDK creates one. Any thread may call it. Sightings and their update callback run on the
// scanner's thread; the timer and the time-out callback run on the main queue. stop() may be
// called from either callback.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEScannedPeripheral.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLESharedScanner.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVMultiBLENetworkScannerObserver.h"
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"

class ZVBLEPeripheralMonitor final : public ZVMultiBLENetworkScannerObserver,
                                     public std::enable_shared_from_this<ZVBLEPeripheralMonitor> {
 public:
  using TimeoutBlock = std::function<void(const std::shared_ptr<ZVBLEPeripheralMonitor>& monitor)>;
  using UpdateBlock = std::function<void(const std::shared_ptr<ZVBLEPeripheralMonitor>& monitor,
                                         const std::shared_ptr<ZVBLEPeripheral>& peripheral)>;

  // Nothing starts yet.
  static std::shared_ptr<ZVBLEPeripheralMonitor> create(std::shared_ptr<ZVBLESharedScanner> scanner);

  // Starts, or restarts, watching: every sighting of `identifier` calls `updateBlock` and starts
  // the countdown of `timeout` seconds again; a countdown that runs out stops the monitor and
  // calls `timeoutBlock` once. While watching, the timer keeps the monitor alive.
  void searchForPeripheralWithIdentifier(std::string identifier, double timeout, UpdateBlock updateBlock,
                                         TimeoutBlock timeoutBlock);
  // Unregisters from the scanner, drops the timer and the update callback.
  void stop();

  std::string identifier() const;

  // ZVMultiBLENetworkScannerObserver
  void scannerDidAddScanResult(const std::shared_ptr<ZVBLESharedScanner>& scanner,
                               const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) override;
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVBLESharedScanner>& scanner,
                                  const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) override;

 private:
  explicit ZVBLEPeripheralMonitor(std::shared_ptr<ZVBLESharedScanner> scanner);
  // The result's peripheral when it is the watched one.
  std::shared_ptr<ZVBLEPeripheral> watchedPeripheral(const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) const;
  void restartCountdown();

  mutable std::mutex mutex_;  // every field below but scanner_
  std::unique_ptr<ZVGCDTimer> timer_;
  const std::shared_ptr<ZVBLESharedScanner> scanner_;
  std::string identifier_;
  TimeoutBlock timeoutBlock_;
  UpdateBlock updateBlock_;
};
