#pragma once
// The SDK's single owner of the BLE central role. It scans, wraps every platform peripheral it
// meets in one ZVBLEPeripheralDevice (held weakly: a wrapper lives while a client holds it),
// connects and disconnects those wrappers, and turns the central's events into calls on the
// wrapper concerned. When Bluetooth becomes unusable it tells every known peripheral that it
// was disconnected.
// Every platform callback, and all peripheral work, runs on its serial queue (cbQueue()).
// scanForPeripheralsWithServices, stopScan, state, isScanning and peripheralWithIdentifier may be
// called from any thread but cbQueue() (stopScan waits for it); discovery callbacks arrive on the
// main queue.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheralDevice.h"
#include "platform/bluetooth/BLEBackend.h"
#include "platform/bluetooth/BLECentralManager.h"
#include "platform/bluetooth/BLECentralManagerDelegate.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

class ZVBLECentralManager final : public platform::BLECentralManagerDelegate,
                                  public std::enable_shared_from_this<ZVBLECentralManager> {
 public:
  // Called once per discovered named peripheral, and once with none when the scan cannot start
  // or is stopped.
  using DiscoverPeripheralsBlock = std::function<void(std::shared_ptr<ZVBLEPeripheral> peripheral)>;

  // The process-wide central, made on first use on the backend in force then.
  static std::shared_ptr<ZVBLECentralManager> sharedInstance();
  // For a program's end, before main returns: stops the shared central's backend (stopBackend)
  // when the central was ever made, and does nothing otherwise.
  static void stopSharedBackend();
  // A central of its own (tests, or a host that wants one); without a backend it takes the
  // platform's default.
  static std::shared_ptr<ZVBLECentralManager> create(std::shared_ptr<platform::BLEBackend> backend = nullptr);
  ~ZVBLECentralManager() override;

  platform::BLEManagerState state() const { return cbManager_->state(); }
  bool isScanning() const { return cbManager_->isScanning(); }
  const platform::DispatchQueuePtr& cbQueue() const { return cbQueue_; }

  // `services` none means every peripheral; `options` reach the platform unchanged.
  void scanForPeripheralsWithServices(std::optional<std::vector<platform::BluetoothUUID>> services,
                                      platform::Value options, DiscoverPeripheralsBlock completionBlock);
  void stopScan();
  // The live wrapper of that identifier, or one for a peripheral the platform knows; none for an
  // unknown identifier or text that is no UUID.
  std::shared_ptr<ZVBLEPeripheralDevice> peripheralWithIdentifier(std::string_view identifier);
  // Stops the backend for good, so that nothing of it runs while the process's static objects
  // go: later requests are dropped and answered by nothing. The central itself stays usable as
  // an object. Repeating it does nothing. Any thread.
  void stopBackend();

  // For the wrappers, on cbQueue().
  void connectPeripheral(const std::shared_ptr<ZVBLEPeripheralDevice>& peripheral);
  void disconnectPeripheral(const std::shared_ptr<ZVBLEPeripheralDevice>& peripheral);
  // Get-or-create under the platform peripheral's identifier.
  std::shared_ptr<ZVBLEPeripheralDevice> wrappedCBPeripheral(const std::shared_ptr<platform::BLEPeripheral>& peripheral);

  // platform::BLECentralManagerDelegate, on cbQueue().
  void centralManagerDidUpdateState(const std::shared_ptr<platform::BLECentralManager>& central) override;
  void centralManagerDidDiscoverPeripheral(const std::shared_ptr<platform::BLECentralManager>& central,
                                           const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                           const platform::Value& advertisementData, int32_t rssi) override;
  void centralManagerDidConnectPeripheral(const std::shared_ptr<platform::BLECentralManager>& central,
                                          const std::shared_ptr<platform::BLEPeripheral>& peripheral) override;
  void centralManagerDidFailToConnectPeripheral(const std::shared_ptr<platform::BLECentralManager>& central,
                                                const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                                platform::ErrorPtr error) override;
  void centralManagerDidDisconnectPeripheral(const std::shared_ptr<platform::BLECentralManager>& central,
                                             const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                             platform::ErrorPtr error) override;

 private:
  using UpdateStateBlock = std::function<void(platform::BLEManagerState state)>;

  ZVBLECentralManager();
  void startScanning(const std::optional<std::vector<platform::BluetoothUUID>>& services, const platform::Value& options,
                     DiscoverPeripheralsBlock completionBlock);
  std::vector<std::shared_ptr<ZVBLEPeripheralDevice>> livePeripherals();

  std::vector<UpdateStateBlock> updateStateBlocks_;  // on cbQueue_
  platform::DispatchQueuePtr cbQueue_;
  std::shared_ptr<platform::BLECentralManager> cbManager_;
  std::mutex peripheralsMutex_;  // weakPeripherals_: written on cbQueue_, read by peripheralWithIdentifier
  std::map<std::string, std::weak_ptr<ZVBLEPeripheralDevice>, std::less<>> weakPeripherals_;
  DiscoverPeripheralsBlock discoverPeripheralsBlock_;  // on cbQueue_
};
