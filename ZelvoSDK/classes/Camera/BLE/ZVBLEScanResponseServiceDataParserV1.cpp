/*
 * Extends the base parser's dictionary with a serial-number field taken from the two bytes after
 * the MAC part.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParserV1.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "platform/foundation/ByteReader.h"

std::optional<platform::Dictionary> ZVBLEScanResponseServiceDataParserV1::parseData(platform::ByteView data) {
  auto fields = ZVBLEScanResponseServiceDataParser::parseData(data);
  if (!fields) return fields;
  platform::ByteReader reader(data);
  reader.readBytes(kMacAddressLength);
  // The bytes 12 34 give "1234"; with only four or five bytes of data the MAC field is returned
  // alone.
  if (const auto serial = reader.readBytes(2)) fields->set(kFieldPartialSerialNumber, upperHexadecimal(*serial));
  return fields;
}
