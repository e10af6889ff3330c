#pragma once
// Manufacturer data of scheme 0: byte 1 holds the power, Wi-Fi and pairing-mode flags; nothing
// else is read. Plain and synchronous.

#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

class ZVBLEAdvertisementManufacturerDataParserV1 {
 public:
  // None for empty data or a single byte.
  static std::optional<platform::Dictionary> parseData(platform::ByteView data);
};
