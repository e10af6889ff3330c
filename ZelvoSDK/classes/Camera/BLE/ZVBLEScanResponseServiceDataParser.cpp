/*
 * Turns the first four bytes of the service data into a dictionary with one field, the partial MAC
 * address, which the scheme parsers extend.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParser.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "ZelvoSDK/classes/Utilities/HexString.h"
#include "platform/foundation/ByteReader.h"

#include <algorithm>
#include <cctype>

std::string ZVBLEScanResponseServiceDataParser::upperHexadecimal(platform::ByteView bytes) {
  std::string text = hexadecimalString(bytes);
  // Taking unsigned char keeps the argument in the range std::toupper accepts.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::optional<platform::Dictionary> ZVBLEScanResponseServiceDataParser::parseData(platform::ByteView data) {
  platform::ByteReader reader(data);
  const auto mac = reader.readBytes(kMacAddressLength);
  if (!mac) return std::nullopt;
  platform::Dictionary fields;
  // Example: the bytes 0a 1b 2c 3d give "0A1B2C3D".
  fields.set(kFieldPartialMacAddress, upperHexadecimal(*mac));
  return fields;
}
