#pragma once
// Scan-response service data, first four bytes: the end of the camera's MAC address. The
// scheme-specific parsers add the serial-number part to this dictionary. Plain and synchronous.

#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

class ZVBLEScanResponseServiceDataParser {
 public:
  static constexpr size_t kMacAddressLength = 4;

  // None under four bytes.
  static std::optional<platform::Dictionary> parseData(platform::ByteView data);

 protected:
  // Upper-case hexadecimal digits, two per byte in data order.
  static std::string upperHexadecimal(platform::ByteView bytes);
};
