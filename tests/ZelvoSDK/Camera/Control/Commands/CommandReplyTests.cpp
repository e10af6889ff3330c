// What commands make of their replies: the reply rule of the webcam, live-preview and camera info
// commands, the legacy preview's two requests, the playlist address, the BLE camera info.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSPlaylistFileGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"

using namespace std::chrono_literals;
using platform::Value;

namespace cmdtest {
namespace {

const Value kArray = Value::array({Value("a"), Value(1)});

class CommandReplyTest : public CommandTest {
 protected:
  void replyWith(ScriptedReply reply) {
    client->setResponder([reply](const platform::URLRequest&, bool) { return reply; });
  }
};

TEST_F(CommandReplyTest, AReplyThatIsNoObjectFailsWithInvalidDataAndKeepsTheData) {
  struct Case {
    const char* name;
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
      ASSERT_EQ(done.calls(), 1);
      const auto& error = done.last()->error();
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
      EXPECT_EQ(zvtest::developerMessage(error), "invalid response data - " + reply.description());
      const Value* kept = error->userInfoValue(kZVSDKErrorDeveloperDataKey);
      ASSERT_TRUE(kept);
      EXPECT_EQ(*kept, reply);
    }
  }
}

TEST_F(CommandReplyTest, AnObjectOrATransportErrorPassesUnchanged) {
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

TEST_F(CommandReplyTest, TheLegacyPreviewSendsItsSecondRequestEvenWhenTheFirstFails) {
  client->setResponder([](const platform::URLRequest& request, bool) -> ScriptedReply {
    if (request.url().path() == "/camera/PV") {
      return {{}, platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorBadServerResponse)};
    }
    return {kArray};
  });
  auto& done = newRecorder();
  ZVLTPStreamZvExecLegacyCommand(true).executeWithLegacyCommandSender(legacy, done.block());
  EXPECT_EQ(client->requests().size(), 2u);
  ASSERT_EQ(done.calls(), 1);
  // The second answer, under the reply rule.
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
}

TEST_F(CommandReplyTest, ThePlaylistAddressIsSetWithoutThePasswordWhateverTheOutcome) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    if (fails) {
      replyWith({{}, platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorTimedOut)});
    } else {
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

TEST_F(CommandReplyTest, CameraInfoOverBLEHandsBackTheInfoDictionary) {
  bleReplies = [](const platform::Bytes&) { return platform::Bytes{0x3C, 0x00, 0x02, 0x00, 0x3A}; };
  auto& done = newRecorder();
  std::make_shared<ZVCameraInfoCommand>()->executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  ASSERT_FALSE(done.last()->error()) << done.last()->description();
  EXPECT_EQ(done.last()->data(),
            Value::dictionary({{Value("info"), Value::dictionary({{Value("model_number"), Value(uint64_t{58})}})}}));
}

}  // namespace
}  // namespace cmdtest
