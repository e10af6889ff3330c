#pragma once
// The SDK's one wrapper of a platform BLE peripheral (ZVBLEPeripheral): connect with a time-out,
// disconnect, service and characteristic discovery that remembers what was found, reads, writes
// and notifications, and the connect and disconnect notifications. Made by ZVBLECentralManager,
// which forwards the central-role events to it.
// Public operations may be called from any thread: their work runs on the central's queue, and
// their completions on the main queue. The handle… operations and the platform delegate events
// run on the central's queue.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEService.h"
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"
#include "platform/bluetooth/BLEPeripheral.h"
#include "platform/bluetooth/BLEPeripheralDelegate.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVBLECentralManager;

class ZVBLEPeripheralDevice final : public ZVBLEPeripheral,
                                    public platform::BLEPeripheralDelegate,
                                    public std::enable_shared_from_this<ZVBLEPeripheralDevice> {
 public:
  static constexpr double kDefaultConnectionTimeout = 5.0;

  // Becomes the platform peripheral's delegate.
  static std::shared_ptr<ZVBLEPeripheralDevice> create(std::shared_ptr<platform::BLEPeripheral> peripheral,
                                                       std::shared_ptr<ZVBLECentralManager> manager,
                                                       platform::DispatchQueuePtr queue);
  ~ZVBLEPeripheralDevice() override;

  // ZVBLEPeripheral
  void connectWithCompletionBlock(CompletionBlock completionBlock) override;
  void disconnectWithCompletionBlock(CompletionBlock completionBlock) override;
  void reset() override;
  void readDataFromCharacteristic(const platform::BluetoothUUID& characteristicUUID,
                                  const platform::BluetoothUUID& serviceUUID, DataBlock completionBlock) override;
  void readDataFromCharacteristics(const std::vector<platform::BluetoothUUID>& characteristicUUIDs,
                                   const platform::BluetoothUUID& anyServiceUUID,
                                   CharacteristicValuesBlock completionBlock) override;
  void writeData(const platform::Bytes& data, const platform::BluetoothUUID& characteristicUUID,
                 const platform::BluetoothUUID& anyServiceUUID, CompletionBlock completionBlock) override;
  void observeNotificationForCharacteristicUUID(const platform::BluetoothUUID& characteristicUUID,
                                                const platform::BluetoothUUID& anyServiceUUID,
                                                const ZVBLEObserverObject& object, UpdateBlock updateBlock,
                                                CompletionBlock completionBlock) override;
  void removeObserverForCharacteristicUUID(const platform::BluetoothUUID& characteristicUUID,
                                           const platform::BluetoothUUID& serviceUUID,
                                           const ZVBLEObserverObject& object) override;
  const std::string& identifier() const override { return cbPeripheral_->identifier(); }
  const std::string& name() const override { return name_; }
  double connectionTimeout() const override { return connectionTimeout_.load(); }
  // A negative value means the default; zero means no time-out. Used from the next connect on.
  void setConnectionTimeout(double seconds) override;
  platform::Value advertisementData() const override;

  const std::shared_ptr<platform::BLEPeripheral>& cbPeripheral() const { return cbPeripheral_; }
  std::vector<platform::BluetoothUUID> advertisementServiceUUIDs() const;
  // Set by the central at every sighting.
  void setAdvertisementData(platform::Value advertisementData);
  void setAdvertisementServiceUUIDs(std::vector<platform::BluetoothUUID> uuids);

  // From the central (or the connection timer), on the queue. None means success, or a disconnect
  // without a platform error.
  void handleConnectionWithError(const platform::ErrorPtr& error);
  void handleDisconnectWithError(const platform::ErrorPtr& error);

  // platform::BLEPeripheralDelegate
  void peripheralDidDiscoverServices(const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                     platform::ErrorPtr error) override;
  void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                                      const std::shared_ptr<platform::BLEService>& service,
                                                      platform::ErrorPtr error) override;
  void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                                 const std::shared_ptr<platform::BLECharacteristic>& characteristic,
                                                 platform::ErrorPtr error) override;
  void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<platform::BLEPeripheral>& peripheral,
                                                const std::shared_ptr<platform::BLECharacteristic>& characteristic,
                                                platform::ErrorPtr error) override;
  void peripheralDidUpdateNotificationStateForCharacteristic(
      const std::shared_ptr<platform::BLEPeripheral>& peripheral,
      const std::shared_ptr<platform::BLECharacteristic>& characteristic, platform::ErrorPtr error) override;

 private:
  using Services = std::vector<std::shared_ptr<ZVBLEService>>;
  using DiscoverServicesBlock = std::function<void(Services services, platform::ErrorPtr error)>;
  using DiscoverServiceBlock = std::function<void(std::shared_ptr<ZVBLEService> service, platform::ErrorPtr error)>;
  using DiscoverCharacteristicBlock = std::function<void(std::shared_ptr<ZVBLECharacteristic> characteristic,
                                                         platform::ErrorPtr error)>;
  struct DiscoverServicesCallback {
    DiscoverServicesBlock completionBlock;
    std::vector<platform::BluetoothUUID> requestedServiceUUIDs;
  };

  ZVBLEPeripheralDevice(std::shared_ptr<platform::BLEPeripheral> peripheral,
                        std::shared_ptr<ZVBLECentralManager> manager, platform::DispatchQueuePtr queue);

  // On the queue.
  void connectPeripheralWithCompletionBlock(CompletionBlock completionBlock);
  void discoverServices(const std::vector<platform::BluetoothUUID>& serviceUUIDs, DiscoverServicesBlock completionBlock);
  void discoverAnyService(const platform::BluetoothUUID& serviceUUID, DiscoverServiceBlock completionBlock);
  // The service, then the characteristic within it; an error when either is missing.
  void discoverCharacteristic(const platform::BluetoothUUID& characteristicUUID,
                              const platform::BluetoothUUID& serviceUUID, DiscoverCharacteristicBlock completionBlock);
  void resetConnectionTimer();
  void stopConnectionTimer();
  std::shared_ptr<ZVBLEService> zvServiceWithCBService(const std::shared_ptr<platform::BLEService>& service) const;
  std::shared_ptr<ZVBLEService> zvServiceWithCBCharacteristic(
      const std::shared_ptr<platform::BLECharacteristic>& characteristic) const;
  std::shared_ptr<ZVBLECharacteristic> zvCharacteristicWithCBCharacteristic(
      const std::shared_ptr<platform::BLECharacteristic>& characteristic) const;
  Services wrappedCBServicesByPeripheral(const std::shared_ptr<platform::BLEPeripheral>& peripheral);
  Services filteredZVServices(const Services& services, const std::vector<platform::BluetoothUUID>& uuids) const;
  std::shared_ptr<const void> notificationObject() const;

  // On the queue.
  bool userWantsDisconnect_ = false;
  std::atomic<double> connectionTimeout_{kDefaultConnectionTimeout};
  const std::shared_ptr<platform::BLEPeripheral> cbPeripheral_;
  const std::shared_ptr<ZVBLECentralManager> manager_;
  mutable std::mutex advertisementMutex_;  // advertisementServiceUUIDs_ and advertisementData_
  std::vector<platform::BluetoothUUID> advertisementServiceUUIDs_;
  const std::string name_;
  platform::Value advertisementData_;
  Services zvServices_;
  const platform::DispatchQueuePtr queue_;
  std::vector<DiscoverServicesCallback> discoverServiceCallbacks_;
  std::vector<CompletionBlock> connectionBlocks_;
  std::vector<CompletionBlock> disconnectionBlocks_;
  ZVGCDTimer connectionTimer_;
};
