// The mDNS helpers over hand-made service records: the record's TXT decoding, the TXT record as
// strings, and the service's first usable IPv4 address.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVNetServiceAddress.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetServiceTXTRecord.h"

namespace {

using platform::Bytes;
using platform::NetService;

// Builds TXT record data: each string follows one byte holding its length, so "on" becomes 2, 'o',
// 'n'. A string must be at most 255 bytes long, since the cast would cut a larger length down.
Bytes txt(std::initializer_list<std::string> strings) {
  Bytes data;
  for (const std::string& s : strings) {
    data.push_back(static_cast<uint8_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
  }
  return data;
}

// Returns the raw bytes of a sockaddr_in, the form in which a service holds its addresses. The
// struct is zeroed first, so its padding is zero too, and the port is stored in network byte
// order.
Bytes ipv4(const char* dotted, uint16_t port = 80) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, dotted, &address.sin_addr);
  Bytes bytes(sizeof(address));
  std::memcpy(bytes.data(), &address, sizeof(address));
  return bytes;
}

Bytes ipv6() {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  Bytes bytes(sizeof(address));
  std::memcpy(bytes.data(), &address, sizeof(address));
  return bytes;
}

TEST(ZVNetServiceTXTRecordTest, ValuesAreReadAsASCIIAndOthersLeftOut) {
  // The last two bytes of "bad" lie above 0x7F, so that pair alone is dropped and its neighbours
  // stay. "on" has no "=" and reads as an empty string.
  const NetService service(txt({"id=0441690abc0d", "name=Zelvo 7", "bad=caf\xC3\xA9", "on"}), {});
  const auto dictionary = ZVNetServiceTXTRecord::TXTRecordDictionary(service);
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(*dictionary, (ZVNetServiceTXTRecord::Dictionary{{"id", "0441690abc0d"}, {"name", "Zelvo 7"}, {"on", ""}}));
}

TEST(ZVNetServiceTXTRecordTest, TheRecordIsReadAsTheSystemDecodesIt) {
  // A string without a key and an empty one are skipped; a key that comes again keeps its first
  // value; only the first "=" splits.
  const auto pairs = NetService::dictionaryFromTXTRecordData(
      txt({"model=ZV21", "flag", "empty=", "x=a=b", "=nokey", "", "model=second"}));
  ASSERT_TRUE(pairs);
  // Of the seven strings four keys remain: "flag" and "empty" both hold no bytes, "x" keeps "a=b"
  // whole, and the second "model" does not replace ZV21.
  EXPECT_EQ(*pairs, (NetService::TXTRecord{{"model", Bytes{'Z', 'V', '2', '1'}},
                                          {"flag", {}},
                                          {"empty", {}},
                                          {"x", Bytes{'a', '=', 'b'}}}));
  // Empty data is a valid record without pairs, unlike the cut-off data below, which gives no
  // record at all, even where a whole "a=1" comes first.
  EXPECT_EQ(NetService::dictionaryFromTXTRecordData({}), NetService::TXTRecord{});
  // A string running past the data.
  EXPECT_EQ(NetService::dictionaryFromTXTRecordData(Bytes{3, 'a', '=', '1', 9, 'b', '='}), std::nullopt);
  EXPECT_EQ(NetService::dictionaryFromTXTRecordData(Bytes{255}), std::nullopt);
}

TEST(ZVNetServiceTXTRecordTest, NoPairsOrUnreadableDataGiveNone) {
  // The helper is stricter than the decoder: a record that decodes to no pairs gives none here,
  // not an empty dictionary.
  EXPECT_EQ(ZVNetServiceTXTRecord::TXTRecordDictionary(NetService()), std::nullopt);
  EXPECT_EQ(ZVNetServiceTXTRecord::TXTRecordDictionary(NetService(Bytes{0}, {})), std::nullopt);
  EXPECT_EQ(ZVNetServiceTXTRecord::TXTRecordDictionary(NetService(Bytes{4, 'a', '='}, {})), std::nullopt);
}

TEST(ZVNetServiceAddressTest, TheFirstUsableIPv4AddressIsTaken) {
  struct Case {
    const char* what;
    std::vector<Bytes> addresses;
    std::optional<std::string> expected;
  };
  // One byte less and one byte more than a sockaddr_in: the size has to match exactly, although
  // the longer one still holds the whole address.
  Bytes truncated = ipv4("10.5.5.9");
  truncated.pop_back();
  Bytes longer = ipv4("10.5.5.9");
  longer.push_back(0);
  Bytes wrongFamily = ipv4("10.5.5.9");
  reinterpret_cast<sockaddr_in*>(wrongFamily.data())->sin_family = AF_UNIX;
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"one", {ipv4("10.5.5.9")}, "10.5.5.9"},
      {"after an IPv6 one", {ipv6(), ipv4("192.168.0.7")}, "192.168.0.7"},
      {"the any-address is skipped", {ipv4("0.0.0.0"), ipv4("172.20.1.51")}, "172.20.1.51"},
      {"too short, too long, other family", {truncated, longer, wrongFamily}, std::nullopt},
      {"the first of two", {ipv4("10.0.0.1"), ipv4("10.0.0.2")}, "10.0.0.1"},
      {"highest", {ipv4("255.255.255.255")}, "255.255.255.255"},
  };
  for (const Case& c : cases) {
    const NetService service({}, c.addresses);
    EXPECT_EQ(ZVNetServiceAddress::ipAddress(service), c.expected) << c.what;
    // The text form and the raw form must agree on whether the service has a usable address.
    const auto raw = ZVNetServiceAddress::rawIPv4AddressOfService(service);
    EXPECT_EQ(raw.has_value(), c.expected.has_value()) << c.what;
  }
  const auto raw = ZVNetServiceAddress::rawIPv4AddressOfService(NetService({}, {ipv4("10.5.5.9")}));
  ASSERT_TRUE(raw);
  // The raw address is in network byte order, so it is converted before the comparison: 10, 5, 5
  // and 9 are 0A, 05, 05 and 09.
  EXPECT_EQ(ntohl(raw->s_addr), 0x0A050509u);
}

}  // namespace
