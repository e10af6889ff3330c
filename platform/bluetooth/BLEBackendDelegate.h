#pragma once
// The events a Bluetooth backend reports to the central that owns it, and their records.
// A backend may call these from any thread, but one at a time and in the order the events
// happened; the central moves each one to its own queue before acting on it.

#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/BLEAdvertisementData.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace platform {

struct BLEPeripheralRecord {
  std::string identifier;  // BluetoothUUID::canonicalIdentifier form
  std::optional<std::string> name;
};

struct BLEDiscoveryRecord {
  BLEPeripheralRecord peripheral;
  BLEAdvertisementData advertisement;
  int32_t rssi = 0;
};

struct BLEServiceRecord {
  BLEHandle handle = 0;
  BluetoothUUID uuid;
  bool isPrimary = true;
};

struct BLECharacteristicRecord {
  BLEHandle handle = 0;
  BluetoothUUID uuid;
  uint32_t properties = 0;  // BLECharacteristicProperty bits
};

class BLEBackendDelegate {
 public:
  virtual ~BLEBackendDelegate() = default;

  virtual void backendDidUpdateState(BLEManagerState state) = 0;
  virtual void backendDidDiscoverPeripheral(const BLEDiscoveryRecord& record) = 0;
  virtual void backendDidConnectPeripheral(const std::string& identifier) = 0;
  virtual void backendDidFailToConnectPeripheral(const std::string& identifier, ErrorPtr error) = 0;
  // Also the answer to a cancelled connection, pending or established.
  virtual void backendDidDisconnectPeripheral(const std::string& identifier, ErrorPtr error) = 0;

  // The services (or characteristics of one service) that a discovery found; empty with an error.
  virtual void backendDidDiscoverServices(const std::string& identifier, const std::vector<BLEServiceRecord>& services,
                                          ErrorPtr error) = 0;
  virtual void backendDidDiscoverCharacteristics(const std::string& identifier, BLEHandle service,
                                                 const std::vector<BLECharacteristicRecord>& characteristics,
                                                 ErrorPtr error) = 0;
  // A read answer or a notification; the value is ignored when an error came.
  virtual void backendDidUpdateValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value,
                                     ErrorPtr error) = 0;
  // The answer to a write with response.
  virtual void backendDidWriteValue(const std::string& identifier, BLEHandle characteristic, ErrorPtr error) = 0;
  virtual void backendDidUpdateNotificationState(const std::string& identifier, BLEHandle characteristic,
                                                 bool notifying, ErrorPtr error) = 0;
};

}  // namespace platform
