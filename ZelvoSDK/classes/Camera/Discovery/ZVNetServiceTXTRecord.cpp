/*
 * Turns a service's TXT record into a string dictionary, keeping the pairs whose values are ASCII.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetServiceTXTRecord.h"

#include <algorithm>

std::optional<ZVNetServiceTXTRecord::Dictionary> ZVNetServiceTXTRecord::TXTRecordDictionary(
    const platform::NetService& service) {
  const auto pairs = platform::NetService::dictionaryFromTXTRecordData(service.TXTRecordData());
  if (!pairs || pairs->empty()) return std::nullopt;
  Dictionary strings;
  for (const auto& [key, value] : *pairs) {
    if (std::any_of(value.begin(), value.end(), [](uint8_t byte) { return byte > 0x7F; })) continue;
    strings.emplace(key, std::string(value.begin(), value.end()));
  }
  // If every value was left out this is an empty dictionary, not none.
  return strings;
}
