// What the preset creation makes of the camera's reply on both transports, and the adjustment
// commands' descriptions.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVCreatePresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVRemovePresetCommand.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/proto/vorp_request_create_custom_preset.pb.h"

using platform::Bytes;
using platform::Value;

namespace cmdtest {
namespace {

// Preset creation and removal run against scripted HTTP and BLE replies, and the recorded
// completion shows which error or data came out. creationReply builds the serialized message that
// both transports carry; over BLE two bytes go in front of it. A responder or BLE reply has to be
// in place before the command executes. HTTP results are read straight after the call, while BLE
// tests wait for the recorder first. The adjustment test sends nothing and looks at description
// texts.
Bytes creationReply(std::optional<int32_t> presetId) {
  VORP_ResponseCreateCustomPreset reply;
  // With std::nullopt the message still reports success but lacks an identifier, which the
  // invalid-data test relies on.
  if (presetId) reply.set_preset_id(*presetId);
  reply.set_result(EnumResultGenericResultSuccess);
  return ZVProtoBuf::data(reply);
}

class PresetCommandTest : public CommandTest {
 protected:
  // One command object is executed several times within a test, so an execution must not use it
  // up.
  ZVCreatePresetCommand command{1000, 25, 3, 18};
};

TEST_F(PresetCommandTest, ACreationAnswersTheNewPresetsIdentifierOnBothTransports) {
  client->setResponder([](const platform::URLRequest&, bool) { return ScriptedReply{Value(creationReply(42))}; });
  auto& overHTTP = newRecorder();
  command.executeWithZVControlCommandSender(control, overHTTP.block());
  ASSERT_EQ(overHTTP.calls(), 1);
  EXPECT_FALSE(overHTTP.last()->error());
  EXPECT_EQ(overHTTP.last()->data().toInt64(), 42);
  ASSERT_EQ(client->requests().size(), 1u);
  // The reply is a serialized message, so the recorded request must not be marked as JSON.
  EXPECT_FALSE(client->requests()[0].json);

  bleReplies = [](const Bytes& written) {
    // The reply repeats the first written byte and sets the top bit of the second, so 0x01 comes
    // back as 0x81.
    Bytes reply{written[0], static_cast<uint8_t>(written[1] | 0x80)};
    const Bytes message = creationReply(43);
    reply.insert(reply.end(), message.begin(), message.end());
    return reply;
  };
  auto& overBLE = newRecorder();
  command.executeWithBLECommandSender(ble, overBLE.block());
  waitFor(overBLE);
  EXPECT_FALSE(overBLE.last()->error());
  EXPECT_EQ(overBLE.last()->data().toInt64(), 43);
}

TEST_F(PresetCommandTest, ACreationReplyWithoutIdentifierOrThatDoesNotParseIsInvalidData) {
  // In protobuf 0x08 is the tag of a varint field 1; with no value behind it the message is cut
  // short and can't be parsed.
  for (const Bytes& reply : {creationReply(std::nullopt), Bytes{0x08}, Bytes{}}) {
    client->setResponder([reply](const platform::URLRequest&, bool) { return ScriptedReply{Value(reply)}; });
    auto& done = newRecorder();
    command.executeWithZVControlCommandSender(control, done.block());
    ASSERT_EQ(done.calls(), 1);
    ASSERT_TRUE(done.last()->error());
    EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
    EXPECT_EQ(zvtest::developerMessage(done.last()->error()), "Invalid response data");
    EXPECT_TRUE(done.last()->data().isNull());
  }
}

TEST_F(PresetCommandTest, ATransportErrorPassesUnchangedAndNoCompletionStillSends) {
  const auto timeout = platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorTimedOut);
  client->setResponder([timeout](const platform::URLRequest&, bool) { return ScriptedReply{{}, timeout}; });
  auto& done = newRecorder();
  command.executeWithZVControlCommandSender(control, done.block());
  ASSERT_TRUE(done.last()->error());
  // The reply has no data either, so this shows that the transport's error wins over the complaint
  // about missing data.
  EXPECT_FALSE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));

  command.executeWithZVControlCommandSender(control, nullptr);
  EXPECT_EQ(client->requests().size(), 2u);
}

TEST_F(PresetCommandTest, ACameraRefusalOfAPresetRemovalIsItsMappedError) {
  // The refusal is a reply to a write that went through, so the error has to come from what the
  // reply says.
  bleReplies = [](const Bytes& written) { return protoBufReply(written, 2); };
  auto& done = newRecorder();
  ZVRemovePresetCommand(5).executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  ASSERT_TRUE(done.last()->error());
  EXPECT_EQ(done.last()->error()->domain(), ZVSDKErrorDomain);
}

TEST(AdjustmentCommandTest, ExposureCommandsDescribeThemselves) {
  const ZVExposureCommand exposure(2, {0.25, 0.758});
  const std::string text = exposure.debugDescription();
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // check that leaves out the varying address.
  EXPECT_EQ(text.rfind("< ZVExposureCommand: 0x", 0), 0u) << text;
  // Coordinates are rounded to two decimals: 0.758 shows as 0.76.
  EXPECT_NE(text.find(", identifier: ZVCAMERA_EXPOSURE_SELECT_SET, mode: 2, pointOfInterest: (0.25, 0.76) >"),
            std::string::npos)
      << text;
  const std::string reset = ZVExposureResetCommand().debugDescription();
  EXPECT_NE(reset.find(", identifier: ZVCAMERA_EXPOSURE_SELECT_RESET >"), std::string::npos) << reset;
}

}  // namespace
}  // namespace cmdtest
