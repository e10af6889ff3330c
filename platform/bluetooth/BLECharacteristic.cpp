/*
 * Builds a characteristic from its handle, UUID, properties and a weak link to its service, and
 * formats it as text.
 */
#include "platform/bluetooth/BLECharacteristic.h"

#include <cstdio>

namespace platform {

BLECharacteristic::BLECharacteristic(BLEHandle handle, BluetoothUUID uuid, uint32_t properties,
                                     std::weak_ptr<BLEService> service)
    : handle_(handle), uuid_(std::move(uuid)), properties_(properties), service_(std::move(service)) {}

std::string BLECharacteristic::description() const {
  char buffer[160];
  // Properties print as a hex mask: read plus notify, 0x02 | 0x10, gives 0x12.
  std::snprintf(buffer, sizeof buffer, "<BLECharacteristic: %p, UUID = %s, properties = 0x%02X, notifying = %s>",
                static_cast<const void*>(this), uuid_.uuidString().c_str(), properties_, notifying_ ? "YES" : "NO");
  return buffer;
}

}  // namespace platform
