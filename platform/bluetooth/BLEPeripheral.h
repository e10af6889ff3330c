#pragma once
// A remote peripheral as one central knows it: identifier, name, connection state and the GATT
// tree discovered so far. The central makes one object per identifier and keeps it; GATT
// requests go from here to the central's backend and their answers come back to the delegate on
// the central's queue.
// Call the GATT requests and read services() on the central's queue. identifier(), name() and
// state() may be read from any thread. Requests while not connected are ignored, as the host
// stack would ignore them.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/BLEBackend.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BLEPeripheralDelegate.h"
#include "platform/bluetooth/BLEService.h"
#include "platform/foundation/Bytes.h"

namespace platform {

class BLEPeripheral : public std::enable_shared_from_this<BLEPeripheral> {
 public:
  BLEPeripheral(std::string identifier, std::optional<std::string> name, std::shared_ptr<BLEBackend> backend);

  // The canonical identifier string (BluetoothUUID::canonicalIdentifier).
  const std::string& identifier() const { return identifier_; }
  // The device's name as last advertised or known to the host; none when it never gave one.
  std::optional<std::string> name() const;
  BLEPeripheralState state() const { return state_.load(); }

  void setDelegate(std::weak_ptr<BLEPeripheralDelegate> delegate);
  std::shared_ptr<BLEPeripheralDelegate> delegate() const;

  // Services in the order of first discovery; emptied when the link goes down.
  const std::vector<std::shared_ptr<BLEService>>& services() const { return services_; }

  void discoverServices(const BLEBackend::UUIDFilter& services);
  void discoverCharacteristics(const BLEBackend::UUIDFilter& characteristics, const std::shared_ptr<BLEService>& service);
  void readValue(const std::shared_ptr<BLECharacteristic>& characteristic);
  void writeValue(const Bytes& value, const std::shared_ptr<BLECharacteristic>& characteristic, BLEWriteType type);
  void setNotifyValue(bool enabled, const std::shared_ptr<BLECharacteristic>& characteristic);

  std::string description() const;

 private:
  friend class BLECentralManager;

  std::shared_ptr<BLEService> serviceWithHandle(BLEHandle handle) const;
  std::shared_ptr<BLECharacteristic> characteristicWithHandle(BLEHandle handle) const;
  void setName(std::optional<std::string> name);
  void setState(BLEPeripheralState state) { state_.store(state); }
  // The link went down: the GATT tree is gone with it.
  void dropServices();

  const std::string identifier_;
  const std::shared_ptr<BLEBackend> backend_;
  std::atomic<BLEPeripheralState> state_{BLEPeripheralStateDisconnected};
  mutable std::mutex mutex_;  // name_ and delegate_
  std::optional<std::string> name_;
  std::weak_ptr<BLEPeripheralDelegate> delegate_;
  std::vector<std::shared_ptr<BLEService>> services_;  // on the central's queue
};

}  // namespace platform
