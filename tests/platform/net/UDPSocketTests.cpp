/*
 * Checks sending and receiving of datagrams on loopback, the strict reading of IPv4 addresses, and
 * the state of a socket after it is closed. The transfer test binds a receiver first, asks for its
 * port and addresses the sender to it.
 */
#include "platform/net/UDPSocket.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(UDPSocketTest, SendsDatagramsToABoundReceiverOnLoopback) {
  auto receiver = platform::UDPSocket::open();
  ASSERT_TRUE(receiver);
  // Port 0 lets the system choose a free port, so the test can't collide with another program;
  // localPort then tells which one it was.
  ASSERT_TRUE(receiver->bind("127.0.0.1", 0));
  const auto port = receiver->localPort();
  ASSERT_TRUE(port && *port != 0);

  auto sender = platform::UDPSocket::open();
  ASSERT_TRUE(sender);
  const auto destination = platform::UDPSocket::ipv4Address("127.0.0.1", *port);
  ASSERT_TRUE(destination);
  const platform::Bytes first{'a', 'b', 'c'};
  const platform::Bytes empty;
  ASSERT_TRUE(sender->sendTo(first, *destination));
  ASSERT_TRUE(sender->sendTo(empty, *destination));
  EXPECT_EQ(receiver->receive(5s), first);
  // An empty datagram is received as a value of zero bytes, different from the missing value that
  // the next call returns when nothing is waiting.
  EXPECT_EQ(receiver->receive(5s), empty);
  EXPECT_FALSE(receiver->receive(0ms));
}

TEST(UDPSocketTest, AddressesThatAreNoDottedIPv4AreRefused) {
  for (const char* text : {"", "localhost", "256.1.1.1", "1.2.3", "::1", "1.2.3.4 "}) {
    EXPECT_FALSE(platform::UDPSocket::ipv4Address(text, 1)) << text;
  }
  // The view is nine characters long: seven of address, a NUL and an 'x'. A parser that stopped at
  // the NUL would accept it as 1.2.3.4.
  EXPECT_FALSE(platform::UDPSocket::ipv4Address(std::string_view("1.2.3.4\0x", 9), 1));
  const auto address = platform::UDPSocket::ipv4Address("10.5.5.9", 8554);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->sin_family, AF_INET);
  // The port is stored in network byte order, so it is converted before the comparison.
  EXPECT_EQ(ntohs(address->sin_port), 8554);
}

TEST(UDPSocketTest, ACloseIsFinalAndAClosedSocketReportsErrors) {
  auto socket = platform::UDPSocket::open();
  ASSERT_TRUE(socket);
  socket->close();
  EXPECT_FALSE(socket->isOpen());
  EXPECT_EQ(socket->descriptor(), -1);
  // A second close must do no harm.
  socket->close();
  platform::ErrorPtr error;
  EXPECT_FALSE(socket->sendTo(platform::Bytes{1}, *platform::UDPSocket::ipv4Address("127.0.0.1", 9), &error));
  EXPECT_TRUE(error);
}

}  // namespace
