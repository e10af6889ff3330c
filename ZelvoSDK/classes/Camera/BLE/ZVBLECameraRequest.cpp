/*
 * Holds the addressing of one request and formats it for descriptions. Both constructors end in
 * the four-argument one, and describeFields writes the part shared with derived requests.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"

#include <cstdio>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"

ZVBLECameraRequest::ZVBLECameraRequest(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                       std::vector<platform::BluetoothUUID> characteristicUUIDs,
                                       std::optional<platform::BluetoothUUID> responseCharacteristicUUID,
                                       platform::BluetoothUUID serviceUUID)
    : peripheral_(std::move(peripheral)),
      characteristicUUIDs_(std::move(characteristicUUIDs)),
      responseCharacteristicUUID_(std::move(responseCharacteristicUUID)),
      serviceUUID_(std::move(serviceUUID)) {}

// Delegates with no response characteristic, which the description then shows as "(null)".
ZVBLECameraRequest::ZVBLECameraRequest(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                       std::vector<platform::BluetoothUUID> characteristicUUIDs,
                                       platform::BluetoothUUID serviceUUID)
    : ZVBLECameraRequest(std::move(peripheral), std::move(characteristicUUIDs), std::nullopt, std::move(serviceUUID)) {}

// Leaves the text open, without the closing bracket, so that each description can append its own
// fields and end.
std::string ZVBLECameraRequest::describeFields(const char* className) const {
  std::string characteristics = "(";
  for (size_t i = 0; i < characteristicUUIDs_.size(); ++i) {
    // Separator goes before every item but the first: two UUIDs give "(A, B)", none gives "()".
    if (i) characteristics += ", ";
    characteristics += characteristicUUIDs_[i].uuidString();
  }
  characteristics += ")";
  // The longest class name passed here has 25 characters; with a pointer printed as 0x and 16
  // digits the text takes 61 of the 64 bytes. snprintf would cut a much longer name short.
  char head[64];
  std::snprintf(head, sizeof head, "< %s: %p, peripheral: ", className, static_cast<const void*>(this));
  return std::string(head) + (peripheral_ ? peripheral_->identifier() : std::string("(null)")) + ", serviceUUID: " + serviceUUID_.uuidString() + ", characteristicUUID: " + characteristics +
         ", responseCharacteristicUUID: " +
         (responseCharacteristicUUID_ ? responseCharacteristicUUID_->uuidString() : std::string("(null)"));
}

std::string ZVBLECameraRequest::description() const { return describeFields("ZVBLECameraRequest") + " >"; }
