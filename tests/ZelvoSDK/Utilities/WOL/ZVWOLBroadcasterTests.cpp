/*
 * Sends wake-on-LAN packets through a faked interface list and reads them back from real UDP
 * sockets on loopback. The sending tests bind one Listener to each of the two faked broadcast
 * addresses; the second reuses the port picked for the first, because a broadcaster is built with
 * a single port. Success is judged by the datagrams that arrive, failure by the exact log line and
 * by empty sockets.
 */
#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcaster_iOS.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcasterProvider.h"
#include "support/FakeNetworkEnvironment.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"

namespace {

using test_support::ipv4;

// A UDP socket on one loopback address, read without waiting: a datagram sent on loopback is in
// its queue before sendto returns.
class Listener {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back for the sender and
  // the second listener to use. The non-blocking flag is what lets received() return once the
  // queue is empty.
  explicit Listener(const char* address, uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << address;
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~Listener() { ::close(fd_); }
  uint16_t port() const { return port_; }
  std::vector<platform::Bytes> received() {
    std::vector<platform::Bytes> datagrams;
    for (;;) {
      platform::Bytes buffer(2048);
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      // An empty queue makes recv return -1 at once and ends the loop. A datagram of length zero
      // gives 0 and would still be recorded.
      if (n < 0) break;
      buffer.resize(static_cast<size_t>(n));
      datagrams.push_back(std::move(buffer));
    }
    return datagrams;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class WOLTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    network.install();
    // Two interfaces whose broadcast addresses are loopback addresses, so the packets stay here.
    network.interfaces->setAddresses(std::vector<platform::InterfaceAddress>{
        ipv4("lo", "127.0.0.1", "255.0.0.0", {}, IFF_UP | IFF_RUNNING | IFF_LOOPBACK),  // no broadcast address
        ipv4("eth0", "127.0.4.1", "255.255.255.0", "127.0.4.255"),
        ipv4("eth1", "127.0.9.1", "255.255.255.0", "127.0.9.255"),
        {"eth1", AF_INET6, "fe80::1", {}, {}, IFF_UP},
    });
  }
  // The whole line has to match, prefix included, so text that merely contains the message does
  // not count.
  bool logged(const std::string& line) {
    const auto lines = loggedLines();
    return std::find(lines.begin(), lines.end(), "ZelvoSDK.WiFi.Command.Sender: " + line) != lines.end();
  }

  test_support::FakeNetworkEnvironment network;
};

TEST_F(WOLTest, EveryInterfaceGetsTheMagicPacketOnItsBroadcastAddress) {
  Listener first("127.0.4.255");
  Listener second("127.0.9.255", first.port());
  ZVWOLBroadcaster_iOS(first.port()).sendWOLPacket("D6:32:60:0A:BC:0D", std::nullopt);
  const auto toFirst = first.received();
  const auto toSecond = second.received();
  ASSERT_EQ(toFirst.size(), 1u);
  ASSERT_EQ(toSecond.size(), 1u);
  const auto& packet = toFirst[0];
  // The layout is six 0xFF bytes followed by sixteen copies of the six-byte hardware address, 6 +
  // 16 * 6 = 102 bytes.
  ASSERT_EQ(packet.size(), ZVWOLBroadcaster_iOS::kPacketLength);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF);
  const platform::Bytes mac{0xD6, 0x32, 0x60, 0x0A, 0xBC, 0x0D};
  for (size_t copy = 0; copy < 16; ++copy) {
    // Copy 0 starts at byte 6 and copy 15 at 6 + 6 * 15 = 96, ending at byte 102.
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), packet.begin() + 6 + 6 * copy)) << copy;
  }
  EXPECT_EQ(toSecond[0], packet);
}

TEST_F(WOLTest, AGivenAddressPicksTheFirstInterfaceWhoseNetworkHoldsIt) {
  Listener first("127.0.4.255");
  Listener second("127.0.9.255", first.port());
  ZVWOLBroadcaster_iOS(first.port()).sendWOLPacket("d6:32:60:0a:bc:0d", std::string("127.0.9.51"));
  EXPECT_TRUE(first.received().empty());
  EXPECT_EQ(second.received().size(), 1u);
  // 0.0.0.0 counts as no address.
  ZVWOLBroadcaster_iOS(first.port()).sendWOLPacket("d6:32:60:0a:bc:0d", std::string("0.0.0.0"));
  // Reading empties the queue, so these counts cover only the second send: one packet on each
  // interface, as when no address is given.
  EXPECT_EQ(first.received().size(), 1u);
  EXPECT_EQ(second.received().size(), 1u);
}

TEST_F(WOLTest, EachFailureIsOneLogLineAndNothingSent) {
  Listener first("127.0.4.255");
  Listener second("127.0.9.255", first.port());
  ZVWOLBroadcaster_iOS sender(first.port());
  sender.sendWOLPacket("D6:32:60:0A:BC:0", std::nullopt);  // 16 characters
  EXPECT_TRUE(logged("invalid mac address: 'D6:32:60:0A:BC:0'"));
  sender.sendWOLPacket("D6:32:60:0A:BC:zz", std::nullopt);  // 17, but not six bytes
  EXPECT_TRUE(logged("invalid mac address: 'D6:32:60:0A:BC:zz'"));
  sender.sendWOLPacket("D6-32-60-0A-BC-0D", std::nullopt);
  EXPECT_TRUE(logged("invalid mac address: 'D6-32-60-0A-BC-0D'"));
  sender.sendWOLPacket("D6:32:60:0A:BC:0D", std::string("camera.local"));
  EXPECT_TRUE(logged("invalid ip address: 'camera.local'"));
  // This is a well-formed address, but none of the faked networks contains it, so the failure
  // comes from the interface search and not from parsing.
  sender.sendWOLPacket("D6:32:60:0A:BC:0D", std::string("10.5.5.9"));
  EXPECT_TRUE(logged("could not find any broadcast addr"));
  // A list of nullopt stands for a failed interface lookup. It replaces the list for later sends
  // too, so this case has to come last.
  network.interfaces->setAddresses(std::nullopt);
  sender.sendWOLPacket("D6:32:60:0A:BC:0D", std::nullopt);
  EXPECT_TRUE(logged("could not retrieve interfaces"));
  // Nothing was read before this point, so a packet sent by one of the failed calls above would
  // still be queued here.
  EXPECT_TRUE(first.received().empty());
  EXPECT_TRUE(second.received().empty());
}

// The provider's result can be empty, so a caller has to test it before use.
TEST(ZVWOLBroadcasterProviderTest, HandsOutNoBroadcasterOnThisHost) {
  EXPECT_FALSE(ZVWOLBroadcasterProvider::broadcater());
}

}  // namespace
