/*
 * Checks the parser for route-socket datagrams, the observer list that changes are delivered
 * through, and the point at which the real source starts to watch. Parser tests build messages
 * byte by byte, join them into a datagram and compare the changes that come out. Observer tests
 * fire a fake source by hand, so they don't depend on the network of the host.
 */
#include "platform/net/NetlinkNetworkChangeSource.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "support/FakeNetworkEnvironment.h"

namespace {

using platform::NetworkChange;

// Route-socket messages as the kernel writes them (host byte order, 4-byte alignment).
class Message {
 public:
  Message(uint16_t type) : type_(type) {}
  Message& u8(uint8_t v) { return raw(&v, 1); }
  Message& u16(uint16_t v) { return raw(&v, 2); }
  Message& u32(uint32_t v) { return raw(&v, 4); }
  // Appends the attribute's length, its type, the text with its closing NUL, and zeros up to a
  // multiple of four. The length leaves the padding out: "usb0" takes 4 + 5 = 9, and 12 bytes are
  // written.
  Message& attribute(uint16_t type, const std::string& text) {
    const std::string value = text + '\0';
    u16(static_cast<uint16_t>(4 + value.size())).u16(type);
    raw(value.data(), value.size());
    while (body_.size() % 4) body_.push_back(0);
    return *this;
  }
  // Puts the 16-byte message header in front of the body. `lengthAdjust` changes only the length
  // the header claims, not the bytes that follow: an address message of 24 bytes claims 88 with
  // +64, and 14, less than its own header, with -10.
  platform::Bytes bytes(int lengthAdjust = 0) const {
    platform::Bytes out;
    const uint32_t length = static_cast<uint32_t>(16 + body_.size() + lengthAdjust);
    const uint16_t flags = 0;
    const uint32_t zero = 0;
    append(out, &length, 4);
    append(out, &type_, 2);
    append(out, &flags, 2);
    append(out, &zero, 4);
    append(out, &zero, 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  Message& raw(const void* data, size_t size) {
    append(body_, data, size);
    return *this;
  }
  static void append(platform::Bytes& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
  uint16_t type_;
  platform::Bytes body_;
};

// Lays out the 8-byte body of an address message: family, prefix length, flags, scope and
// interface index. Attributes can be chained on behind it.
Message address(uint16_t type, uint8_t family, uint32_t index) {
  Message m(type);
  m.u8(family).u8(24).u8(0).u8(0).u32(index);
  return m;
}

// Lays out the 16-byte body of a link message: family, a padding byte, device type, interface
// index, flags and change mask.
Message link(uint16_t type, int32_t index) {
  Message m(type);
  m.u8(AF_UNSPEC).u8(0).u16(1).u32(static_cast<uint32_t>(index)).u32(0).u32(0);
  return m;
}

// Adds no padding between messages, so each part but the last has to be a multiple of four bytes
// long already.
platform::Bytes joined(std::initializer_list<platform::Bytes> parts) {
  platform::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(NetlinkNetworkChangeSourceTest, ReadsIPv4AddressAndLinkMessagesInOrder) {
  const auto datagram = joined({
      address(RTM_NEWADDR, AF_INET, 7).attribute(IFA_LABEL, "usb0").bytes(),
      address(RTM_NEWADDR, AF_INET6, 7).bytes(),  // not IPv4: skipped
      link(RTM_NEWLINK, 9).attribute(IFLA_IFNAME, "veth-sdk").bytes(),
      address(RTM_DELADDR, AF_INET, 3).bytes(),  // no label: no name
      Message(NLMSG_DONE).u32(0).bytes(),
  });
  const auto changes = platform::NetlinkNetworkChangeSource::parseMessages(datagram);
  // Five messages give three changes: the IPv6 address is skipped and the closing message carries
  // none. The rest keep the order of the datagram.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, NetworkChange::Kind::Address);
  EXPECT_EQ(changes[0].interfaceIndex, 7u);
  EXPECT_EQ(changes[0].interfaceName, "usb0");
  EXPECT_EQ(changes[1].kind, NetworkChange::Kind::Link);
  EXPECT_EQ(changes[1].interfaceIndex, 9u);
  EXPECT_EQ(changes[1].interfaceName, "veth-sdk");
  EXPECT_EQ(changes[2].interfaceIndex, 3u);
  EXPECT_EQ(changes[2].interfaceName, "");
}

TEST(NetlinkNetworkChangeSourceTest, StopsAtAMessageThatDoesNotFitItsLength) {
  const auto good = address(RTM_NEWADDR, AF_INET, 2).bytes();
  struct Case {
    const char* name;
    platform::Bytes datagram;
    size_t expected;
  };
  // In the first three rows a good message stands in front and must survive the bad one behind it,
  // hence 1. In the attribute row only the attribute is unusable: it claims 200 bytes where 4 are
  // left, and the link change itself is still reported.
  const Case cases[] = {
      {"length beyond the datagram", joined({good, address(RTM_NEWADDR, AF_INET, 4).bytes(+64)}), 1},
      {"length below the header", joined({good, address(RTM_NEWADDR, AF_INET, 4).bytes(-10)}), 1},
      {"cut short body", joined({good, Message(RTM_NEWADDR).u8(AF_INET).bytes()}), 1},
      {"attribute longer than its message",
       Message(RTM_NEWLINK).u8(0).u8(0).u16(1).u32(5).u32(0).u32(0).u16(200).u16(IFLA_IFNAME).bytes(), 1},
      {"a few stray bytes", platform::Bytes{1, 2, 3}, 0},
      {"nothing", platform::Bytes{}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NetlinkNetworkChangeSource::parseMessages(c.datagram).size(), c.expected) << c.name;
  }
}

TEST(NetworkChangeSourceTest, AnObserverRemovedIsNotCalledAgainAndMayRemoveItself) {
  test_support::FakeChangeSource source;
  int first = 0, second = 0;
  platform::NetworkChangeSource::Token self = 0;
  const auto a = source.addObserver([&](const NetworkChange&) { ++first; });
  // The token is known only after addObserver returns, so the observer captures `self` by
  // reference and reads it when it is called. Removal from inside the call must not wait for that
  // same call to end, or fire() would never return.
  self = source.addObserver([&](const NetworkChange&) {
    ++second;
    source.removeObserver(self);
  });
  EXPECT_NE(a, 0u);
  source.fire();
  source.fire();
  // The first fire reaches both observers and the second only the one that is left, which gives 2
  // and 1.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  source.removeObserver(a);
  source.fire();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(source.observerCount(), 0u);
}

// Once removeObserver returns, the caller may destroy what the observer uses, so it has to wait
// for a call running on another thread. `finished` is set last in the observer, and the removing
// thread checks it right after the removal.
TEST(NetworkChangeSourceTest, RemovalWaitsForACallInProgressOnAnotherThread) {
  test_support::FakeChangeSource source;
  std::atomic<bool> inside{false}, release{false}, finished{false};
  const auto token = source.addObserver([&](const NetworkChange&) {
    inside = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread firing([&] { source.fire(); });
  while (!inside) std::this_thread::yield();
  std::thread removing([&] {
    source.removeObserver(token);
    EXPECT_TRUE(finished.load());
  });
  // Released only after the observer is known to be inside its call. Otherwise the removal could
  // come before the call, and there would be nothing to wait for.
  release = true;
  removing.join();
  firing.join();
}

// Constructing the source opens nothing; watching starts with the first observer.
TEST(NetlinkNetworkChangeSourceTest, WatchesOnceAnObserverArrives) {
  platform::NetlinkNetworkChangeSource source;
  EXPECT_FALSE(source.isWatching());
  const auto token = source.addObserver([](const NetworkChange&) {});
  // Route sockets are open to every user; only a host without netlink refuses.
  EXPECT_TRUE(source.isWatching());
  source.removeObserver(token);
}

}  // namespace
