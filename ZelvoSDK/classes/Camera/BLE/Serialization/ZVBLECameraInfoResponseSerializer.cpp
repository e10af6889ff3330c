/*
 * Decodes a camera info reply into a dictionary. The base class decodes the reply first; its
 * result bytes are then read as a run of length-prefixed fields, matched by position to a fixed
 * table. The dictionary goes, under a single key, into a copy of the reply.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraInfoResponseSerializer.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Utilities/StringArray.h"
#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

namespace {

enum class FieldKind { Number, Text, UpperText, List };

struct Field {
  FieldKind kind;
  std::optional<std::string_view> key;  // none: read and skipped
};

// Rows follow the order of the fields in the reply, which carry no tag: moving or dropping a row
// would shift every later one. The keyless third row stays so that its bytes are consumed.
constexpr Field kFields[] = {
    {FieldKind::Number, kZVCameraInfoModelNumberKey},
    {FieldKind::Text, kZVCameraInfoModelNameKey},
    {FieldKind::Text, std::nullopt},
    {FieldKind::Text, kZVCameraInfoFirmwareVersionKey},
    {FieldKind::Text, kZVCameraInfoSerialNumberKey},
    {FieldKind::Text, kZVCameraInfoSSIDKey},
    {FieldKind::UpperText, kZVCameraInfoMacAddressKey},
    {FieldKind::Number, kZVCameraInfoDefaultCredentialsKey},
    {FieldKind::Number, kZVCameraInfoLensCountKey},
    {FieldKind::Number, kZVCameraInfoUpdateRequiredKey},
    {FieldKind::List, kZVCameraInfoRequiredNetworksKey},
};

// The field's value, or none when its text is not UTF-8 (consumed all the same).
std::optional<platform::Value> readField(ZVDataParser& parser, FieldKind kind, uint8_t length) {
  if (kind == FieldKind::Number) {
    auto number = parser.extractBytes(length);
    return number ? std::optional<platform::Value>(platform::Value(*number)) : std::nullopt;
  }
  auto text = parser.extractString(length);
  if (!text) return std::nullopt;
  if (kind == FieldKind::UpperText) {
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : *text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (kind == FieldKind::List) {
    platform::Value::Array items;
    for (auto& item : toArray(*text)) items.push_back(platform::Value(std::move(item)));
    return platform::Value(std::move(items));
  }
  return platform::Value(std::move(*text));
}

}  // namespace

ZVBLECameraResponsePtr ZVBLECameraInfoResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                platform::ErrorPtr* error) const {
  auto response = ZVBLECameraResponseSerializer::responseObjectWithData(data, error);
  const platform::Bytes* result = resultBytes(response);
  if (!result) return response;

  ZVDataParser parser(*result);
  platform::Dictionary info;
  // A reply that ends early still yields a dictionary, with the fields read so far; bytes after
  // the last row are ignored.
  for (const Field& field : kFields) {
    // With 5 bytes left after the length byte, a length of 5 is read and 6 ends the loop.
    auto length = parser.extractByte();
    // A value past the end cuts the reply short: what follows its length byte is no field.
    if (!length || parser.length() - parser.numberOfParsedBytes() < *length) break;
    auto value = readField(parser, field.kind, *length);
    // An unreadable value only leaves its key out; the next field is still read.
    if (value && field.key) info.set(platform::Value(*field.key), std::move(*value));
  }
  auto decoded = response->mutableCopy();
  decoded->setData(platform::Value::dictionary({{platform::Value(kZVCameraDescriptionJSONInfoKey), platform::Value(std::move(info))}}));
  return decoded;
}
