/*
 * Extends the base parser's dictionary with a serial-number field copied as text from the four
 * bytes after the MAC part.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParserV2.h"

#include <algorithm>
#include <cctype>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "platform/foundation/ByteReader.h"

std::optional<platform::Dictionary> ZVBLEScanResponseServiceDataParserV2::parseData(platform::ByteView data) {
  auto fields = ZVBLEScanResponseServiceDataParser::parseData(data);
  if (!fields) return fields;
  platform::ByteReader reader(data);
  // Skips the part that the base parser has already read through its own reader.
  reader.readBytes(kMacAddressLength);
  // The bytes 61 62 31 32 give "AB12"; data of four to seven bytes keeps the MAC field alone.
  if (const auto serial = reader.readBytes(4)) {
    std::string text(serial->begin(), serial->end());
    // Only ASCII letters change case: other UTF-8 bytes pass through untouched.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
      return c < 0x80 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
    });
    fields->set(kFieldPartialSerialNumber, text);
  }
  return fields;
}
