/*
 * Decodes the entries of a query reply into a dictionary. The base class checks the header and
 * supplies the result bytes, which one parser then walks from front to back. The response
 * identifier decides how entry 40 is read.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryResponseSerializer.h"

#include <string>

#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

namespace {

constexpr uint64_t kStatusReplyBits = 0x03;
// The same id in a reply that is not a status reply is read as a number.
constexpr uint8_t kTextEntryId = 40;

}  // namespace

ZVBLECameraResponsePtr ZVBLECameraQueryResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                 platform::ErrorPtr* error) const {
  auto response = ZVBLECameraResponseSerializer::responseObjectWithData(data, error);
  const platform::Bytes* result = resultBytes(response);
  if (!result) return response;

  // Both bits must be set: 0x53 & 0x03 is 3, a status reply, while 0x52 gives 2 and is not.
  const bool isStatusReply = (response->identifier() & kStatusReplyBits) == kStatusReplyBits;
  ZVDataParser parser(*result);
  platform::Dictionary entries;
  while (parser.numberOfParsedBytes() < parser.length()) {
    auto id = parser.extractByte();
    auto length = parser.extractByte();
    // The length is compared with the bytes left after both header bytes were taken. For 02 01 03
    // 28 05 41, entry "2" becomes 3; then id 40 announces 5 bytes with 1 left, so the loop ends
    // and keeps "2".
    if (!id || !length || parser.length() - parser.numberOfParsedBytes() < *length) break;
    const std::string key = std::to_string(*id);
    if (isStatusReply && *id == kTextEntryId) {
      // Text that is not UTF-8 is skipped; its length was readable, so the next entry is too.
      if (auto text = parser.extractString(*length)) entries.set(platform::Value(key), platform::Value(std::move(*text)));
    } else if (auto number = parser.extractBytes(*length)) {
      entries.set(platform::Value(key), platform::Value(*number));
    }
  }
  // The response is shared as const, so the dictionary goes into a copy that keeps its
  // identifiers.
  auto decoded = response->mutableCopy();
  decoded->setData(platform::Value(std::move(entries)));
  return decoded;
}
