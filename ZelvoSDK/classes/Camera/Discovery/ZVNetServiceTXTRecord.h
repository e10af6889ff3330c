#pragma once
// The TXT record of a discovered service as strings, for an mDNS camera scanner. Nothing calls it
// yet: this system has no such scanner. Stateless; any thread.

#include <map>
#include <optional>
#include <string>

#include "platform/net/NetService.h"

class ZVNetServiceTXTRecord {
 public:
  using Dictionary = std::map<std::string, std::string, std::less<>>;

  ZVNetServiceTXTRecord() = delete;

  // Each pair of the service's TXT record with its value read as ASCII; a value holding a byte
  // that is not ASCII gives no string and is left out. None when the record has no pairs or
  // cannot be read.
  static std::optional<Dictionary> TXTRecordDictionary(const platform::NetService& service);
};
