#pragma once
// Manufacturer data of scheme 1 and above: company identifier, scheme, four flags, model number,
// capability bits and, from 14 bytes on, the mobile-offload status byte. Fields past the end of
// shorter data are left out; the four flags are always written. Plain and synchronous.

#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

class ZVBLEAdvertisementManufacturerDataParserV2 {
 public:
  static constexpr size_t kMobileOffloadStatusOffset = 13;

  // None for empty data.
  static std::optional<platform::Dictionary> parseData(platform::ByteView data);
};
