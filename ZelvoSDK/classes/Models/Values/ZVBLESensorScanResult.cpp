/*
 * Turns a scan result into text, with the address type in words and the object's own memory
 * address, so two objects with equal values still print differently.
 */
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResult.h"

#include <cstdio>

#include "platform/foundation/PrintableText.h"

std::string ZVBLESensorScanResult::stringFromAddressType(int64_t addressType) {
  switch (addressType) {
    case 0: return "Public";
    case 1: return "Private";
    default: return "Unknown / Invalid";
  }
}

std::string ZVBLESensorScanResult::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVBLESensorScanResult: %p \"", static_cast<const void*>(this));
  auto uuids = [](const std::optional<platform::Value>& value) {
    // Absent UUIDs print as "(null)"; a value that is present prints its own description, made
    // printable.
    return value ? platform::PrintableText::of(value->description()) : std::string("(null)");
  };
  // The std::string is needed: two character arrays cannot be joined with +.
  return head + std::string("name: ") + platform::PrintableText::of(name()) +
         ", address: " + platform::PrintableText::of(address()) +
         ", addressType: " + stringFromAddressType(addressType_) + ", signalStrength: " + std::to_string(signalStrength_) +
         ", shortUUIDs: " + uuids(shortUUIDs_) + ", longUUIDS: " + uuids(longUUIDs_) + "\">";
}
