/*
 * Holds a service's identity and a weak link to its peripheral, finds its characteristics by
 * handle and formats it as text.
 */
#include "platform/bluetooth/BLEService.h"

#include <cstdio>

namespace platform {

BLEService::BLEService(BLEHandle handle, BluetoothUUID uuid, bool isPrimary, std::weak_ptr<BLEPeripheral> peripheral)
    : handle_(handle), uuid_(std::move(uuid)), primary_(isPrimary), peripheral_(std::move(peripheral)) {}

std::shared_ptr<BLECharacteristic> BLEService::characteristicWithHandle(BLEHandle handle) const {
  for (const auto& characteristic : characteristics_) {
    if (characteristic->handle() == handle) return characteristic;
  }
  // Null lets BLEPeripheral::characteristicWithHandle go on to the next service.
  return nullptr;
}

std::string BLEService::description() const {
  char buffer[128];
  // Text beyond 127 characters is cut, and the buffer still ends in a null.
  std::snprintf(buffer, sizeof buffer, "<BLEService: %p, UUID = %s, primary = %s>", static_cast<const void*>(this),
                uuid_.uuidString().c_str(), primary_ ? "YES" : "NO");
  return buffer;
}

}  // namespace platform
