#pragma once
// Finds cameras over BLE: scans, through a BLE central, for peripherals that advertise the
// camera services, decodes each advertisement and reports one result per advertisement to its
// delegate. A result lapses after its time-to-live unless the camera advertises again; the
// expiry notifier reports the lapse, which the delegate hears as a removal. A time-limited scan
// hands every result to its update block instead (such results never lapse) and calls its
// completion block once when the scan stops.
// Start, stop and the delegate on the main thread: discovery callbacks, expiry reports and the
// scan timer arrive on the main queue, so the scanner needs no lock. While a scan runs the
// central's discovery callback keeps the scanner alive.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResultExpirationNotifier.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerDelegate.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateObserver.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/DispatchTimer.h"

class ZVBLECameraAdvertisementInfo;
class ZVBLECentralManager;
class ZVBLEPeripheral;

class ZVBLENetworkScanner : public ZVNetworkScanner,
                            public ZVBLEScanResultExpirationNotifierDelegate,
                            public ZVApplicationStateObserver,
                            public std::enable_shared_from_this<ZVBLENetworkScanner> {
 public:
  using UpdateBlock = std::function<void(const std::shared_ptr<ZVBLENetworkScanner>& scanner,
                                         const std::shared_ptr<ZVBLEScanResult>& scanResult)>;
  using CompletionBlock = std::function<void(const std::shared_ptr<ZVBLENetworkScanner>& scanner)>;

  // From this model number on, a camera is identified by model number and serial part.
  static constexpr uint64_t kFirstSerialIdentifiedModel = 19;
  static constexpr double kDefaultScanResultTimeToLive = 5.0;

  // On the shared central.
  static std::shared_ptr<ZVBLENetworkScanner> create();
  static std::shared_ptr<ZVBLENetworkScanner> create(std::shared_ptr<ZVBLECentralManager> centralManager);
  ~ZVBLENetworkScanner() override;

  // The camera service's 128-bit UUID, then the maker's 16-bit service UUID.
  static std::vector<platform::BluetoothUUID> defaultServiceUUIDs();

  bool isScanning() const override { return scanning_; }
  void start() override;
  void stop() override;
  std::shared_ptr<ZVNetworkScannerDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVNetworkScannerDelegate> delegate) override { delegate_ = std::move(delegate); }

  // A `timeout` of 0 scans until stop(). Always true.
  bool scanWithTimeout(double timeout, UpdateBlock updateBlock, CompletionBlock completionBlock);

  // The latest result of each peripheral since the last start, lapsed or not.
  std::vector<std::shared_ptr<ZVBLEScanResult>> scanResults() const;

  // Taken at the next start.
  const std::vector<platform::BluetoothUUID>& serviceUUIDs() const { return serviceUUIDs_; }
  void setServiceUUIDs(std::vector<platform::BluetoothUUID> uuids) { serviceUUIDs_ = std::move(uuids); }
  bool allowDuplicatedResults() const { return allowDuplicatedResults_; }
  void setAllowDuplicatedResults(bool allow) { allowDuplicatedResults_ = allow; }
  // Seconds; applies from the next result on.
  double scanResultTimeToLive() const { return scanResultTimeToLive_; }
  void setScanResultTimeToLive(double seconds) { scanResultTimeToLive_ = seconds; }

  const std::shared_ptr<ZVBLECentralManager>& centralManager() const { return centralManager_; }
  const std::shared_ptr<ZVBLEScanResultExpirationNotifier>& scanResultExpirationNotifier() const {
    return scanResultExpirationNotifier_;
  }

  // The result an advertisement gives by the identity rules, or none when it fits neither.
  // `info` none stands for an advertisement without manufacturer data.
  static std::shared_ptr<ZVBLEScanResult> scanResultForPeripheral(
      const std::shared_ptr<ZVBLEPeripheral>& peripheral, const std::shared_ptr<ZVBLECameraAdvertisementInfo>& info,
      platform::Clock::TimePoint expirationDate);

  // ZVBLEScanResultExpirationNotifierDelegate
  void scanResultDidExpire(const std::shared_ptr<ZVBLEScanResult>& scanResult) override;
  // ZVApplicationStateObserver
  void applicationDidBecomeActive() override;
  void applicationDidEnterBackground() override;

 private:
  explicit ZVBLENetworkScanner(std::shared_ptr<ZVBLECentralManager> centralManager);
  void didDiscoverPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral);

  std::weak_ptr<ZVNetworkScannerDelegate> delegate_;
  std::vector<platform::BluetoothUUID> serviceUUIDs_;
  bool allowDuplicatedResults_ = true;
  double scanResultTimeToLive_ = kDefaultScanResultTimeToLive;
  bool scanning_ = false;
  std::map<std::string, std::shared_ptr<ZVBLEScanResult>> scanResultsById_;
  std::shared_ptr<platform::DispatchTimer> scanTimer_;
  std::shared_ptr<ZVBLEScanResultExpirationNotifier> scanResultExpirationNotifier_;
  CompletionBlock completionBlock_;
  UpdateBlock updateBlock_;
  const std::shared_ptr<ZVBLECentralManager> centralManager_;
};
