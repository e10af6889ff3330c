#pragma once
// A GATT peripheral as the rest of the SDK sees it: connect, disconnect, read, write with
// response and observe notifications, each an asynchronous operation. Any thread may call it;
// every completion and update callback arrives on the main queue, never inside the call that
// started the operation.
// Connect and disconnect notifications are posted on the main queue with the peripheral (as a
// ZVBLEPeripheral) as their object.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainer.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainerMap.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

inline constexpr std::string_view kZVBLEPeripheralDidConnectNotification = "kZVBLEPeripheralDidConnectNotification";
inline constexpr std::string_view kZVBLEPeripheralDidDisconnectNotification = "kZVBLEPeripheralDidDisconnectNotification";
// The disconnect's error (a platform::Error in the object slot), when there is one.
inline constexpr std::string_view kZVBLEPeripheralDidDisconnectErrorKey = "kZVBLEPeripheralDidDisconnectErrorKey";

class ZVBLEPeripheral {
 public:
  using CompletionBlock = ZVBLECompletionBlock;
  using DataBlock = std::function<void(std::optional<platform::Bytes> data, platform::ErrorPtr error)>;
  // Characteristic UUID string to value.
  using CharacteristicValues = std::map<std::string, platform::Bytes, std::less<>>;
  using CharacteristicValuesBlock =
      std::function<void(std::optional<CharacteristicValues> values, platform::ErrorPtr error)>;
  using UpdateBlock = ZVBLEUpdateBlock;

  virtual ~ZVBLEPeripheral() = default;

  virtual void connectWithCompletionBlock(CompletionBlock completionBlock) = 0;
  virtual void disconnectWithCompletionBlock(CompletionBlock completionBlock) = 0;
  // Forgets a requested disconnect and drops pending connects, disconnects and discoveries
  // without calling them.
  virtual void reset() = 0;
  virtual void readDataFromCharacteristic(const platform::BluetoothUUID& characteristicUUID,
                                          const platform::BluetoothUUID& serviceUUID, DataBlock completionBlock) = 0;
  // The values of those of the characteristics that the service has; the first read error ends it.
  virtual void readDataFromCharacteristics(const std::vector<platform::BluetoothUUID>& characteristicUUIDs,
                                           const platform::BluetoothUUID& anyServiceUUID,
                                           CharacteristicValuesBlock completionBlock) = 0;
  // Always with response: the completion reports the peripheral's acknowledgement. Writes to one
  // characteristic go out, and complete, in the order they were made.
  virtual void writeData(const platform::Bytes& data, const platform::BluetoothUUID& characteristicUUID,
                         const platform::BluetoothUUID& anyServiceUUID, CompletionBlock completionBlock) = 0;
  // The update callback gets every later value of the characteristic (and every read answer) in
  // the order they came, until the observer is removed or released or the peripheral
  // disconnects. The completion reports once that notifications are on. Registering the same
  // observer again keeps only its last callbacks.
  virtual void observeNotificationForCharacteristicUUID(const platform::BluetoothUUID& characteristicUUID,
                                                        const platform::BluetoothUUID& anyServiceUUID,
                                                        const ZVBLEObserverObject& object, UpdateBlock updateBlock,
                                                        CompletionBlock completionBlock) = 0;
  // Callbacks already on their way to the main queue may still run.
  virtual void removeObserverForCharacteristicUUID(const platform::BluetoothUUID& characteristicUUID,
                                                   const platform::BluetoothUUID& serviceUUID,
                                                   const ZVBLEObserverObject& object) = 0;

  // The platform identifier's UUID string (upper case, 8-4-4-4-12).
  virtual const std::string& identifier() const = 0;
  // Empty when the peripheral gave none.
  virtual const std::string& name() const = 0;
  virtual double connectionTimeout() const = 0;
  virtual void setConnectionTimeout(double seconds) = 0;
  // The last advertisement, a dictionary keyed by the platform's advertisement keys.
  virtual platform::Value advertisementData() const = 0;
};
