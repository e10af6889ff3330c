#pragma once
// Scan-response service data of scheme 1: after the MAC part, two bytes whose hexadecimal digits
// are the last four serial-number digits. Plain and synchronous.

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParser.h"

class ZVBLEScanResponseServiceDataParserV1 : public ZVBLEScanResponseServiceDataParser {
 public:
  static std::optional<platform::Dictionary> parseData(platform::ByteView data);
};
