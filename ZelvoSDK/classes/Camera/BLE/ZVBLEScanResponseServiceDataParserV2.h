#pragma once
// Scan-response service data of scheme 2: after the MAC part, the last four serial-number
// characters as UTF-8 text, upper-cased. Plain and synchronous.

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParser.h"

class ZVBLEScanResponseServiceDataParserV2 : public ZVBLEScanResponseServiceDataParser {
 public:
  static std::optional<platform::Dictionary> parseData(platform::ByteView data);
};
