/*
 * Decodes the length-prefixed strings of DNS-SD TXT record data into a map of keys to values.
 */
#include "platform/net/NetService.h"

#include <algorithm>

#include "platform/foundation/ByteReader.h"

namespace platform {

std::optional<NetService::TXTRecord> NetService::dictionaryFromTXTRecordData(ByteView data) {
  TXTRecord pairs;
  ByteReader reader(data);
  while (!reader.atEnd()) {
    // atEnd() was false, so a length byte is there.
    const uint8_t length = *reader.readU8();
    const auto entry = reader.readBytes(length);
    if (!entry) return std::nullopt;
    const auto equals = std::find(entry->begin(), entry->end(), static_cast<uint8_t>('='));
    // Covers both an empty string and one that starts with '='.
    if (equals == entry->begin()) continue;
    std::string key(entry->begin(), equals);
    Bytes value = equals == entry->end() ? Bytes{} : Bytes(equals + 1, entry->end());
    pairs.emplace(std::move(key), std::move(value));
  }
  return pairs;
}

}  // namespace platform
