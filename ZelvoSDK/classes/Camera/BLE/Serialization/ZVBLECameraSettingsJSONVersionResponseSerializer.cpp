/*
 * Runs the base decoding, then replaces the raw result bytes with the length-prefixed text they
 * hold.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONVersionResponseSerializer.h"

#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

ZVBLECameraResponsePtr ZVBLECameraSettingsJSONVersionResponseSerializer::responseObjectWithData(
    platform::ByteView data, platform::ErrorPtr* error) const {
  auto response = ZVBLECameraResponseSerializer::responseObjectWithData(data, error);
  const platform::Bytes* result = resultBytes(response);
  if (!result) return response;
  ZVDataParser parser(*result);
  auto length = parser.extractByte();
  // The result bytes 03 31 2E 30 give length 3 and the text "1.0".
  auto text = length ? parser.extractString(*length) : std::nullopt;
  if (!text) return response;
  // The text goes into a mutable copy, which keeps the base response's other fields.
  auto decoded = response->mutableCopy();
  decoded->setData(platform::Value(std::move(*text)));
  return decoded;
}
