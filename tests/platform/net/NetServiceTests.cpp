/*
 * Checks how the TXT record data of a network service is split into keys and values. The helpers
 * build the wire form, in which each string follows a byte with its length, and the tests compare
 * the parsed pairs or expect a refusal.
 */
#include "platform/net/NetService.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Bytes;
using platform::NetService;

// TXT record data from its strings, each behind its length byte.
Bytes record(std::initializer_list<std::string> strings) {
  Bytes data;
  for (const std::string& s : strings) {
    // "model=ZV21" is preceded by the byte 10. One byte holds the length, so a string passed in
    // here may have at most 255 characters.
    data.push_back(static_cast<uint8_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
  }
  return data;
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(NetServiceTest, TXTRecordDataBecomesItsPairs) {
  const auto pairs = NetService::dictionaryFromTXTRecordData(
      record({"model=ZV21", "flag", "empty=", "x=a=b", "=nokey", "", "model=second"}));
  ASSERT_TRUE(pairs);
  // "flag" and "empty=" both end up with an empty value, "x=a=b" is split at its first '=', the
  // string without a key and the empty string are dropped, and the first "model" wins over the
  // second.
  EXPECT_EQ(*pairs, (NetService::TXTRecord{{"model", bytes("ZV21")}, {"flag", {}}, {"empty", {}}, {"x", bytes("a=b")}}));
  EXPECT_EQ(NetService::dictionaryFromTXTRecordData({}), NetService::TXTRecord{});
}

// One bad length refuses the whole record: the valid "a=1" in front is not returned on its own.
TEST(NetServiceTest, AStringRunningPastTheDataIsRefused) {
  Bytes data = record({"a=1"});
  data.push_back(9);  // claims nine bytes, holds two
  data.push_back('b');
  data.push_back('=');
  EXPECT_EQ(NetService::dictionaryFromTXTRecordData(data), std::nullopt);
  EXPECT_EQ(NetService::dictionaryFromTXTRecordData(Bytes{255}), std::nullopt);
}

}  // namespace
