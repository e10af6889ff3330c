// The webcam and live-preview commands' reply rule, the legacy preview's two requests, and the
// keep-alive datagram on a real UDP socket to a receiver on 127.0.0.1.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSPlaylistFileGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamKeepAliveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"
#include "platform/net/UDPSocket.h"

using namespace std::chrono_literals;
using platform::Value;

namespace cmdtest {
namespace {

// A well-formed value that is still not an object, used wherever a test needs a reply the rule
// must refuse.
const Value kArray = Value::array({Value("a"), Value(1)});

class ZVStreamCommandTest : public CommandTest {
 protected:
  // Gives the same reply to every request, whatever its address, until the next call replaces the
  // responder. The reply is captured by copy, so the argument need not outlive the call.
  void replyWith(ScriptedReply reply) {
    client->setResponder([reply](const platform::URLRequest&, bool) { return reply; });
  }
};

TEST_F(ZVStreamCommandTest, AReplyThatIsNoObjectFailsWithInvalidDataAndKeepsTheData) {
  struct Case {
    const char* name;
    // A factory and not a ready command, so that each of the three replies is tested on a fresh
    // object.
    std::function<std::shared_ptr<ZVCommand>()> make;
  };
  const Case commands[] = {
      {"webcam", [] { return ZVWebcamCommand::startLTPStreamCommandWithResolution(12, false); }},
      {"preview", [] { return std::make_shared<ZVLTPStreamZvControlCommand>(true); }},
      {"camera info", [] { return std::make_shared<ZVCameraInfoCommand>(); }},
  };
  for (const Case& c : commands) {
    for (const Value& reply : {kArray, Value("text"), Value(3)}) {
      SCOPED_TRACE(std::string(c.name) + " answered " + reply.description());
      replyWith({reply});
      auto& done = newRecorder();
      c.make()->executeWithZVControlCommandSender(control, done.block());
      // Read without waiting: with the scripted client the completion has already come when the
      // execute call returns.
      ASSERT_EQ(done.calls(), 1);
      const auto& error = done.last()->error();
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
      EXPECT_EQ(zvtest::developerMessage(error), "invalid response data - " + reply.description());
      const Value* kept = error->userInfoValue(kZVSDKErrorDeveloperDataKey);
      // The lookup gives a null pointer when the key is absent, so this has to hold before the
      // value is compared. Keeping the refused reply lets a caller see what the camera really
      // sent.
      ASSERT_TRUE(kept);
      EXPECT_EQ(*kept, reply);
    }
  }
}

// The object comes through as it was. The failure given here in the URL error domain reaches the
// completion in the SDK's own domain, but it must not turn into InvalidData: the reply rule
// applies to answers, not to requests that failed.
TEST_F(ZVStreamCommandTest, AnObjectOrATransportErrorPassesUnchanged) {
  const Value object = Value::dictionary({{Value("status"), Value("0")}});
  replyWith({object});
  auto& done = newRecorder();
  ZVWebcamCommand::stopStreamCommand()->executeWithZVControlCommandSender(control, done.block());
  EXPECT_FALSE(done.last()->error());
  EXPECT_EQ(done.last()->data(), object);

  replyWith({{}, platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorTimedOut)});
  auto& failed = newRecorder();
  ZVWebcamCommand::stopStreamCommand()->executeWithZVControlCommandSender(control, failed.block());
  ASSERT_TRUE(failed.last()->error());
  EXPECT_EQ(failed.last()->error()->domain(), ZVSDKErrorDomain);
  EXPECT_FALSE(failed.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
}

// The first path fails and any other path answers with an array. InvalidData can therefore come
// only from the second answer, which shows both that the second request was sent and that the
// first failure does not decide the result.
TEST_F(ZVStreamCommandTest, TheLegacyPreviewSendsItsSecondRequestEvenWhenTheFirstFails) {
  client->setResponder([](const platform::URLRequest& request, bool) -> ScriptedReply {
    if (request.url().path() == "/camera/PV") {
      return {{}, platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorBadServerResponse)};
    }
    return {kArray};
  });
  auto& done = newRecorder();
  // The command is a temporary that is gone after this statement; both requests and the completion
  // are checked straight afterwards.
  ZVLTPStreamZvExecLegacyCommand(true).executeWithLegacyCommandSender(legacy, done.block());
  EXPECT_EQ(client->requests().size(), 2u);
  ASSERT_EQ(done.calls(), 1);
  // The second answer, under the reply rule.
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
}

// The address is empty until the command is executed and is then available whether the download
// worked or not, so a player can be pointed at it either way.
TEST_F(ZVStreamCommandTest, ThePlaylistAddressIsSetWithoutThePasswordWhateverTheOutcome) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    if (fails) {
      replyWith({{}, platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorTimedOut)});
    } else {
      // The playlist arrives as bytes, not as an object, and still counts as success: the reply
      // rule of the stream commands does not hold for this one.
      replyWith({Value(platform::Bytes{'#', 'E', 'X', 'T'})});
    }
    auto command = std::make_shared<ZVHLSPlaylistFileGetCommand>();
    EXPECT_FALSE(command->playlistURL());
    auto& done = newRecorder();
    command->executeWithLegacyCommandSender(legacy, done.block());
    ASSERT_EQ(done.calls(), 1);
    ASSERT_TRUE(command->playlistURL());
    EXPECT_EQ(command->playlistURL()->absoluteString(), "http://10.5.5.9:8080/live/zodi.m3u8");
    EXPECT_EQ(done.last()->error() != nullptr, fails);
  }
}

// Pairs a real receiving socket with a sender whose address is the loopback host. The keep-alive
// takes the host from the sender and the port from its constructor, so the sender's port 80 plays
// no part in where the datagram goes.
class KeepAliveTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    receiver = platform::UDPSocket::open();
    ASSERT_TRUE(receiver);
    // Port 0 lets the system choose a free port, which the tests read back through localPort; a
    // fixed port could collide with another process.
    ASSERT_TRUE(receiver->bind("127.0.0.1", 0));
    loopback = ZVControlCommandSender::create(client, "127.0.0.1", 80, kControlMAC);
  }
  std::unique_ptr<platform::UDPSocket> receiver;
  std::shared_ptr<ZVControlCommandSender> loopback;
};

TEST_F(KeepAliveTest, TwoExecutionsShareOneSocketAndClearingTheToggleClosesIt) {
  ZVLTPStreamKeepAliveCommand command(*receiver->localPort());
  auto& cleared = newRecorder();
  // The toggle starts out cleared, and executing in that state completes but opens no socket,
  // which shows as descriptor -1.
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
  // The second execution must reuse the open socket; a new one for each keep-alive would pile up
  // descriptors as long as the stream runs.
  EXPECT_EQ(command.socketDescriptor(), socket);
  for (auto* done : {&first, &second}) {
    ASSERT_EQ(done->calls(), 1);
    EXPECT_FALSE(done->last()->error());
    EXPECT_TRUE(done->last()->data().isNull());
  }
  for (int datagram = 0; datagram < 2; ++datagram) {
    // UDP keeps datagram boundaries, so each receive gives one whole message. The time limit makes
    // a missing datagram fail the test and not hang it.
    const auto received = receiver->receive(5s);
    ASSERT_TRUE(received);
    EXPECT_EQ(platform::stringFromBytes(*received), "_ZVHD_:1:0:2:0");
  }

  command.setToggle(false);
  // Goes through the other transport and without a completion: the socket belongs to the command,
  // not to the sender that happened to be used, and an empty block must be tolerated.
  command.executeWithLegacyCommandSender(legacy, nullptr);
  EXPECT_EQ(command.socketDescriptor(), -1);
  // Both datagrams have been read already, so anything still waiting here would have been sent
  // with the toggle cleared.
  EXPECT_FALSE(receiver->receive(0ms));
}

TEST_F(KeepAliveTest, WithoutAnAddressNothingIsSentAndTheCompletionStillComes) {
  ZVLTPStreamKeepAliveCommand command(*receiver->localPort());
  command.setToggle(true);
  auto& done = newRecorder();
  // An empty address leaves nowhere to send to, so no socket is opened. The completion still
  // comes, without an error, so a caller that waits for it is not left hanging.
  command.executeWithZVControlCommandSender(ZVControlCommandSender::create(client, "", 80, kControlMAC), done.block());
  ASSERT_EQ(done.calls(), 1);
  EXPECT_FALSE(done.last()->error());
  EXPECT_EQ(command.socketDescriptor(), -1);
}

}  // namespace
}  // namespace cmdtest
