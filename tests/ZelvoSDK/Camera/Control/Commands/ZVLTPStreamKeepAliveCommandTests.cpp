// The keep-alive datagram on a real UDP socket, to a receiver on 127.0.0.1.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamKeepAliveCommand.h"
#include "platform/net/UDPSocket.h"

using namespace std::chrono_literals;

namespace cmdtest {
namespace {

// The receiver binds to port 0, so the system picks a free port and the tests hand that port to
// the command. Real datagrams then arrive without a fixed port that another process might hold.
class KeepAliveTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    receiver = platform::UDPSocket::open();
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(receiver->bind("127.0.0.1", 0));
    // Port 80 belongs to the sender's HTTP side. The keep-alive takes the address from the sender
    // but its port from the command's own constructor argument.
    loopback = ZVControlCommandSender::create(client, "127.0.0.1", 80, kControlMAC);
  }
  std::unique_ptr<platform::UDPSocket> receiver;
  std::shared_ptr<ZVControlCommandSender> loopback;
};

TEST_F(KeepAliveTest, TwoExecutionsShareOneSocketAndClearingTheToggleClosesIt) {
  ZVLTPStreamKeepAliveCommand command(*receiver->localPort());
  auto& cleared = newRecorder();
  // With the toggle not yet set, execution still completes but opens no socket, hence the
  // descriptor of -1.
  command.executeWithZVControlCommandSender(loopback, cleared.block());
  EXPECT_EQ(cleared.calls(), 1);
  EXPECT_EQ(command.socketDescriptor(), -1);

  command.setToggle(true);
  auto& first = newRecorder();
  command.executeWithZVControlCommandSender(loopback, first.block());
  const int socket = command.socketDescriptor();
  EXPECT_GE(socket, 0);
  auto& second = newRecorder();
  command.executeWithZVControlCommandSender(loopback, second.block());
  EXPECT_EQ(command.socketDescriptor(), socket);
  for (auto* done : {&first, &second}) {
    ASSERT_EQ(done->calls(), 1);
    EXPECT_FALSE(done->last()->error());
    EXPECT_TRUE(done->last()->data().isNull());
  }
  // One datagram is expected for each of the two executions, and reading both leaves the receiver
  // empty for the last check.
  for (int datagram = 0; datagram < 2; ++datagram) {
    const auto received = receiver->receive(5s);
    ASSERT_TRUE(received);
    EXPECT_EQ(platform::stringFromBytes(*received), "_ZVHD_:1:0:2:0");
  }

  command.setToggle(false);
  // A null completion is accepted here, and the legacy sender closes the socket that the other
  // sender's execution opened.
  command.executeWithLegacyCommandSender(legacy, nullptr);
  EXPECT_EQ(command.socketDescriptor(), -1);
  EXPECT_FALSE(receiver->receive(0ms));
}

TEST_F(KeepAliveTest, WithoutAnAddressNothingIsSentAndTheCompletionStillComes) {
  ZVLTPStreamKeepAliveCommand command(*receiver->localPort());
  command.setToggle(true);
  auto& done = newRecorder();
  // An empty address ends the command before a socket is opened, and this counts as a completion
  // without error.
  command.executeWithZVControlCommandSender(ZVControlCommandSender::create(client, "", 80, kControlMAC), done.block());
  ASSERT_EQ(done.calls(), 1);
  EXPECT_FALSE(done.last()->error());
  EXPECT_EQ(command.socketDescriptor(), -1);
}

}  // namespace
}  // namespace cmdtest
