// The replies of the commands that read a value: the cross-client association state and client
// identifier (their reply messages, refused results, undecodable payloads) and the beacon identity
// (its keys and their kinds).

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetAssociatedStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetClientIdCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"
#include "ZelvoSDK/proto/vorp_response_get_association_state.pb.h"
#include "ZelvoSDK/proto/vorp_response_get_client_id.pb.h"

using platform::Bytes;
using platform::Value;

namespace cmdtest {
namespace {

// Checks what commands that read a value make of the camera's answer. For the cross-client queries
// a test sets the answer with answerWith(), and run() sends the command over BLE and turns the
// main queue until the completion arrives; the script must therefore be in place before the
// command runs. The beacon query goes through the control sender to the recording HTTP client,
// which answers within the call, so nothing is waited for. In both cases a good reply must give a
// typed value, and a bad one an error.
class ZVCrossClientReplyTest : public CommandTest {
 protected:
  // The camera answers the query with this message.
  void answerWith(const google::protobuf::Message& message) {
    std::string bytes;
    // The partial form serializes a message even when a required field is unset, which the
    // undecodable case below depends on.
    message.SerializePartialToString(&bytes);
    // The bytes are captured by value because the camera answers later, after this method has
    // returned.
    bleReplies = [bytes](const Bytes& written) {
      // The reply repeats the feature id and sets the high bit of the action id: a request that
      // starts F5 7C is answered with F5 FC.
      Bytes reply{written[0], static_cast<uint8_t>(written[1] | 0x80)};
      reply.insert(reply.end(), bytes.begin(), bytes.end());
      return reply;
    };
  }
  ZVCommandResponsePtr run(ZVCommand& command) {
    auto& done = newRecorder();
    command.executeWithBLECommandSender(ble, done.block());
    waitFor(done);
    EXPECT_TRUE(done.last());
    // Without a completion the caller gets an empty response instead of null, so it can go on
    // after the failed expectation.
    return done.last() ? done.last() : ZVCommandResponse::commandResponseWithData({}, nullptr);
  }
};

TEST_F(ZVCrossClientReplyTest, TheAssociationStateIsANumberAndUnknownStatesReadAsNone) {
  ZVCrossClientGetAssociatedStateCommand command(std::string("u1"));
  for (int state : {0, 1, 2}) {
    VORP_ResponseGetAssociationState reply;
    reply.set_association_state(static_cast<VORP_EnumAssociationState>(state));
    reply.set_result(EnumResultGenericResultSuccess);
    answerWith(reply);
    auto response = run(command);
    ASSERT_FALSE(response->error()) << response->description();
    // The data is a 64-bit integer with the number the camera sent, not an enum or a name.
    EXPECT_EQ(response->data(), Value(int64_t{state}));
  }
  // After the two ids comes the protobuf body: 0A is field 1 with a length, 02 is that length,
  // then "u1". blePayloads() lists the query characteristic last, so back() is the latest query
  // written.
  EXPECT_EQ(blePayloads().back(), (Bytes{0xF5, 0x7C, 0x0A, 0x02, 'u', '1'}));

  // No result: the message does not decode; the payload stays in the error.
  VORP_ResponseGetAssociationState partial;
  partial.set_association_state(VORP_EnumAssociationStateVorpAssociationStateAssociated);
  answerWith(partial);
  auto undecodable = run(command);
  ASSERT_TRUE(undecodable->error());
  EXPECT_TRUE(undecodable->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  // 08 01 is field 1 with the value 1. The error keeps the message alone, without the two id bytes
  // in front of it.
  EXPECT_EQ(*undecodable->error()->userInfoValue(kZVSDKErrorDeveloperDataKey), Value(Bytes{0x08, 0x01}));
}

TEST_F(ZVCrossClientReplyTest, TheClientIdIsItsTextAndARefusedResultIsItsError) {
  ZVCrossClientGetClientIdCommand command;
  VORP_ResponseGetClientId reply;
  reply.set_client_id("client-9");
  reply.set_result(EnumResultGenericResultSuccess);
  answerWith(reply);
  auto response = run(command);
  ASSERT_FALSE(response->error()) << response->description();
  EXPECT_EQ(response->data(), Value("client-9"));
  // This query has no arguments, so its payload is just the two ids.
  EXPECT_EQ(blePayloads().back(), (Bytes{0xF5, 0x7D}));

  // Only the result changes. The client id is still in the reply, so it must be the result that
  // turns it into an error.
  reply.set_result(EnumResultGenericResultIllFormed);
  answerWith(reply);
  auto refused = run(command);
  ASSERT_TRUE(refused->error());
  EXPECT_EQ(refused->error()->code(), ZVSDKError::errorWithProtoBufGenericResult(EnumResultGenericResultIllFormed)->code());
  std::string bytes;
  reply.SerializeToString(&bytes);
  EXPECT_EQ(*refused->error()->userInfoValue(kZVSDKErrorDeveloperDataKey), Value(Bytes(bytes.begin(), bytes.end())));
}

class ZVBeaconGetTest : public CommandTest {};

TEST_F(ZVBeaconGetTest, TheBeaconNeedsAUUIDAndTwoNumbers) {
  struct Case {
    const char* reply;
    const char* error;  // none: a beacon
  };
  // Each bad case departs from the good one in one respect: a number sent as text, a malformed
  // UUID, a missing number, or an array in place of the object. A minor of 0 is a value and must
  // not be taken for a missing one.
  const std::vector<Case> cases = {
      {R"({"uuid": "e2c56db5-dffb-48d2-b060-d0f5a71096e0", "major": 5, "minor": 0})", nullptr},
      {R"({"uuid": "e2c56db5-dffb-48d2-b060-d0f5a71096e0", "major": "5", "minor": 0})",
       "Missing or invalid response parameters"},
      {R"({"uuid": "not a uuid", "major": 5, "minor": 0})", "Missing or invalid response parameters"},
      {R"({"uuid": "e2c56db5-dffb-48d2-b060-d0f5a71096e0", "major": 5})", "Missing or invalid response parameters"},
      {R"([1, 2])", "Invalid response data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The responder holds the case by reference, which is sound because it runs inside the execute
    // call below, while the table is alive.
    client->setResponder([&c](const platform::URLRequest&, bool) { return ScriptedReply{*Value::fromJSON(c.reply)}; });
    auto& done = newRecorder();
    // A temporary command is enough, since its completion has run before the statement ends.
    ZVBeaconGetCommand().executeWithZVControlCommandSender(control, done.block());
    ASSERT_EQ(done.calls(), 1);
    if (c.error) {
      ASSERT_TRUE(done.last()->error());
      EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
      EXPECT_EQ(zvtest::developerMessage(done.last()->error()), c.error);
      continue;
    }
    auto beacon = done.last()->data().objectAs<ZVCameraBeacon>();
    ASSERT_TRUE(beacon);
    // The camera sent the UUID in lower case; the beacon gives it in upper case.
    EXPECT_EQ(beacon->UUID(), std::optional<std::string>("E2C56DB5-DFFB-48D2-B060-D0F5A71096E0"));
    EXPECT_EQ(beacon->major(), std::optional<int64_t>(5));
    EXPECT_EQ(beacon->minor(), std::optional<int64_t>(0));
  }
  EXPECT_EQ(client->urls().back(), "http://172.20.110.51:80/zv/zvControl/command/system/get_beacon");
  EXPECT_EQ(ZVCameraBeacon::nullBeacon()->UUID(), std::optional<std::string>("00000000-0000-0000-0000-000000000000"));
  // A beacon without values has no major at all, which differs from a major of 0.
  EXPECT_FALSE(ZVCameraBeacon::beacon()->major());
}

}  // namespace
}  // namespace cmdtest
