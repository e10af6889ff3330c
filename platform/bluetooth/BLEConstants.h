#pragma once
// States, characteristic properties, write types and the keys of the advertisement and option
// dictionaries of the Bluetooth Low Energy stand-in.

#include <cstdint>
#include <string_view>

namespace platform {

// The radio as a central sees it. Backends may report values outside this list; callers treat
// them as not usable.
enum BLEManagerState : int64_t {
  BLEManagerStateUnknown = 0,
  BLEManagerStateResetting = 1,
  BLEManagerStateUnsupported = 2,
  BLEManagerStateUnauthorized = 3,
  BLEManagerStatePoweredOff = 4,
  BLEManagerStatePoweredOn = 5,
};

enum BLEPeripheralState : int64_t {
  BLEPeripheralStateDisconnected = 0,
  BLEPeripheralStateConnecting = 1,
  BLEPeripheralStateConnected = 2,
  BLEPeripheralStateDisconnecting = 3,
};

// Bit mask of what a characteristic allows, as GATT declares it.
enum BLECharacteristicProperty : uint32_t {
  BLECharacteristicPropertyBroadcast = 0x01,
  BLECharacteristicPropertyRead = 0x02,
  BLECharacteristicPropertyWriteWithoutResponse = 0x04,
  BLECharacteristicPropertyWrite = 0x08,
  BLECharacteristicPropertyNotify = 0x10,
  BLECharacteristicPropertyIndicate = 0x20,
};

enum class BLEWriteType { WithResponse, WithoutResponse };

// Identifies a service or characteristic within one peripheral, as the backend numbers them.
using BLEHandle = uint32_t;

// Keys of the advertisement dictionary a central reports with each discovery.
inline constexpr std::string_view kBLEAdvertisementDataLocalNameKey = "localName";
inline constexpr std::string_view kBLEAdvertisementDataManufacturerDataKey = "manufacturerData";  // bytes
inline constexpr std::string_view kBLEAdvertisementDataServiceUUIDsKey = "serviceUUIDs";  // array of UUID strings
inline constexpr std::string_view kBLEAdvertisementDataServiceDataKey = "serviceData";  // UUID string -> bytes
inline constexpr std::string_view kBLEAdvertisementDataTxPowerLevelKey = "txPowerLevel";
inline constexpr std::string_view kBLEAdvertisementDataIsConnectableKey = "isConnectable";

// Keys of the option dictionaries of a central.
inline constexpr std::string_view kBLECentralManagerOptionShowPowerAlertKey = "showPowerAlert";
inline constexpr std::string_view kBLECentralManagerScanOptionAllowDuplicatesKey = "allowDuplicates";

}  // namespace platform
