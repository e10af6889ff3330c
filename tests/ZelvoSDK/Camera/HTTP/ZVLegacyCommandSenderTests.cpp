/*
 * Checks how ZVLegacyCommandSender forms camera requests, sends them and reports their replies. A
 * request starts as a path resolved against one of the sender's base URLs, gets the password as
 * its "t" item, goes through the HTTP client to a simulated camera and ends in a
 * CompletionRecorder. Tests that send with another password set it on the camera as well, since
 * the two sides have to agree. The client is given the fixture's clock for its time-outs, so a
 * stalled request ends when the test advances that clock.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"

#include <gtest/gtest.h>

#include "../Control/CommandTestDoubles.h"
#include "HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLResponseSerializer.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tools/CameraHTTPSimulator.h"

using namespace std::chrono_literals;
using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;
using zvtest::CompletionRecorder;

namespace {

class ZVLegacyCommandSenderTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    // Base set-up comes first, so the fixture is ready before the client and sender are built on
    // it.
    http_test::HTTPTest::SetUp();
    // Time-outs on the test's clock, so a stalled camera times out when the test says.
    auto configuration = ZVHTTPCameraClient::defaultSessionConfiguration();
    configuration.timeoutClock = clock;
    client = ZVHTTPCameraClient::create(configuration);
    // Both ports are the simulator's, so one camera answers requests on baseURL() as well as on
    // bossURL().
    sender = ZVLegacyCommandSender::create(client, "127.0.0.1", camera.port(), camera.port());
  }
  void TearDown() override {
    // Released in reverse order of creation: the sender, then the client it was given, then the
    // base fixture.
    sender.reset();
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  // The command's way of forming a request: its path and already encoded query on baseURL.
  std::optional<platform::URLRequest> legacyRequest(std::string_view pathAndQuery) const {
    // The base URL is dereferenced, so the sender needs a host and a valid port. Its path is "/",
    // so "camera/se" and "/camera/se" resolve to the same URL.
    return sender->requestWithURL(platform::URL::fromString(pathAndQuery, *sender->baseURL()));
  }

  // Sends and waits for the completion; the request the camera saw is the last one recorded.
  ZVCommandResponsePtr send(std::optional<platform::URLRequest> request) {
    // The recorder is local, so the function waits for its one call before returning. EXPECT is
    // used because a fatal assertion cannot stand in a function that returns a value; after a
    // failed wait the last response is still read.
    CompletionRecorder done;
    sender->sendLegacyRequest(std::move(request), done.block());
    EXPECT_TRUE(waitMain([&] { return done.calls() == 1; }));
    return done.last();
  }

  CameraHTTPSimulator camera;
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVLegacyCommandSender> sender;
};

}  // namespace

TEST_F(ZVLegacyCommandSenderTest, EveryRequestCarriesThePasswordFirst) {
  struct Case {
    const char* reference;
    const char* expectedQuery;
  };
  // Four shapes of query: none at all, one the password is put in front of, one that brings its
  // own "t" and is left as it is, and one with an item without a value, which is kept unchanged.
  const Case cases[] = {
      {"camera/se", "t=zevezozor"},
      {"/camera/CM?p=%01", "t=zevezozor&p=%01"},
      {"/morvek/sd?t=given", "t=given"},
      {"/camera/SH?p=%01&x", "t=zevezozor&p=%01&x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto request = legacyRequest(c.reference);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url().query(), c.expectedQuery);
  }
  // The camera must expect "given" here, because the request's own "t" replaces the sender's
  // password.
  camera.setLegacyPassword("given");
  send(legacyRequest("/camera/se?t=given"));
  EXPECT_EQ(camera.requests().back().target, "/camera/se?t=given");
}

TEST_F(ZVLegacyCommandSenderTest, TheCameraSeesThePasswordItemHeadersAndTimeOut) {
  auto request = legacyRequest("/camera/CM?p=%01");
  EXPECT_EQ(request->timeoutInterval(), 5.0);
  EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  const auto response = send(request);
  EXPECT_FALSE(response->error());
  EXPECT_EQ(response->data(), platform::Value(platform::Bytes{0}));

  const auto seen = camera.requests().back();
  EXPECT_EQ(seen.path, "/camera/CM");
  // Raw items are compared undecoded. "%01" must arrive exactly so; encoding it a second time
  // would give "%2501".
  const auto items = seen.rawQueryItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first, "t");
  EXPECT_EQ(items[0].second, "zevezozor");
  EXPECT_EQ(items[1].first, "p");
  EXPECT_EQ(items[1].second, "%01");
  for (const char* name : {"Accept-Encoding", "Accept-Language", "User-Agent"}) {
    SCOPED_TRACE(name);
    // A count of 1 with an empty value means that the header is sent but blank, neither left out
    // nor filled in by the HTTP layer.
    EXPECT_EQ(seen.headerCount(name), 1u);
    EXPECT_EQ(seen.header(name), "");
  }
}

TEST_F(ZVLegacyCommandSenderTest, PasswordSettingAndDefault) {
  EXPECT_EQ(sender->password(), "zevezozor");
  // The default is a setting a host may change.
  platform::UserDefaults::standard().set(kZVLegacyDefaultPasswordKey, platform::Value("from-settings"));
  // The same sender returns the new value, so the setting is looked up on use and not copied at
  // creation.
  EXPECT_EQ(sender->password(), "from-settings");
  EXPECT_EQ(legacyRequest("/camera/se")->url().query(), "t=from-settings");
  // Removed again, so the checks on the built-in default below do not see this value.
  platform::UserDefaults::standard().remove(kZVLegacyDefaultPasswordKey);

  // A password with the characters that would break a query reaches the camera whole.
  const std::string tricky = "a&b=c+d#e f%@^";
  sender->setPassword(tricky);
  EXPECT_EQ(sender->password(), tricky);
  camera.setLegacyPassword(tricky);
  EXPECT_FALSE(send(legacyRequest("/camera/se"))->error());
  EXPECT_EQ(camera.requests().back().queryValue("t"), tricky);
  // One item shows that the "&" was encoded. Sent raw, "a&b=c..." would split into "t=a" and a
  // second item "b".
  EXPECT_EQ(camera.requests().back().rawQueryItems().size(), 1u);

  // Clearing the password brings back the default.
  sender->setPassword(std::nullopt);
  EXPECT_EQ(sender->password(), "zevezozor");
  sender->setPassword(std::string("\xFF"));  // not text: back to the default
  EXPECT_EQ(sender->password(), "zevezozor");
}

TEST_F(ZVLegacyCommandSenderTest, LengthPrefixCountsBytesAndRefusesWhatOneByteCantSay) {
  struct Case {
    std::string value;
    std::optional<std::string> expected;  // none: refused
  };
  // The prefix is the byte count before percent-encoding, written as two hex digits. Sixteen
  // letters give "%10"; "my&net=1" gives "%08" although its encoded form has 12 characters. 255 is
  // the largest count one byte holds, and 256 would wrap to 0, so it is refused. A value that is
  // not valid UTF-8 is refused as well.
  const Case cases[] = {
      {"", "%00"},
      {"abcdefghijklmnop", "%10abcdefghijklmnop"},
      {"\xC3\xA9t\xC3\xA9", "%05%C3%A9t%C3%A9"},  // 3 characters, 5 bytes
      {"my&net=1", "%08my%26net%3D1"},
      {std::string(255, 'x'), "%ff" + std::string(255, 'x')},
      {std::string(256, 'x'), std::nullopt},
      {std::string(300, 'x'), std::nullopt},
      {"\xFF", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.size());
    platform::ErrorPtr error;
    const auto parameter = ZVLegacyCommandSender::makeLengthPrefixedStringParameter(c.value, &error);
    EXPECT_EQ(parameter, c.expected);
    if (c.expected) {
      // Success must leave the error unset, so callers can tell the two results apart by either
      // one.
      EXPECT_FALSE(error);
    } else {
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidParameter));
    }
  }
}

TEST_F(ZVLegacyCommandSenderTest, BaseURLsAndLinkConditions) {
  EXPECT_EQ(sender->baseURL()->absoluteString(), "http://127.0.0.1:" + std::to_string(camera.port()) + "/");
  // A port of -1 takes away just the URL built on it; the other one is still formed. An empty
  // host, below, gives no URL even with a valid port.
  auto noPort = ZVLegacyCommandSender::create(client, "10.5.5.9", -1, 8080);
  EXPECT_FALSE(noPort->baseURL());
  EXPECT_EQ(noPort->bossURL()->absoluteString(), "http://10.5.5.9:8080/");
  EXPECT_FALSE(ZVLegacyCommandSender::create(client, "", 80, 8080)->bossURL());

  EXPECT_TRUE(sender->canProcessCommandWithIdentifier(kZVCameraCommand_Shutter));
  EXPECT_TRUE(sender->canProcessCommandWithIdentifier(kZVCameraCommand_HLSStream));
  EXPECT_FALSE(sender->canProcessCommandWithIdentifier(kZVCameraCommand_Webcam));
  EXPECT_TRUE(sender->canProcessInternalCommandWithIdentifier(kZVCameraCommand_GetMorvekPassword));
  // A command the sender knows is still turned down when the first port is missing, and likewise
  // when there is no client.
  EXPECT_FALSE(ZVLegacyCommandSender::create(client, "10.5.5.9", std::nullopt, 8080)
                   ->canProcessCommandWithIdentifier(kZVCameraCommand_Shutter));
  EXPECT_FALSE(ZVLegacyCommandSender::create(nullptr, "10.5.5.9", 80, 8080)
                   ->canProcessCommandWithIdentifier(kZVCameraCommand_Shutter));
}

TEST_F(ZVLegacyCommandSenderTest, StatusErrorsAndReplies) {
  camera.respond("/camera/se", SimulatedResponse::bytes({1}, "", 500));
  // The status error reaches the caller in the serializer's own domain, and the body that came
  // with it is dropped.
  const auto failed = send(legacyRequest("/camera/se"));
  ASSERT_TRUE(failed->error());
  EXPECT_EQ(failed->error()->domain(), kZVURLResponseSerializerErrorDomain);
  EXPECT_EQ(failed->error()->code(), ZVURLResponseSerializerErrorBadServerResponse);
  EXPECT_TRUE(failed->data().isNull());

  // A failure byte under status 200 is the parser's business, not the sender's.
  camera.respond("/morvek/se", SimulatedResponse::bytes({2}, "text/html"));
  const auto busy = send(legacyRequest("/morvek/se"));
  EXPECT_FALSE(busy->error());
  // The reply arrives as raw bytes, so the result code can be read straight from the data.
  EXPECT_EQ(ZVLegacyProtocolParser::resultCode(*busy->data().bytesPtr()), 2);

  camera.respond("/zv/zvMediaList", SimulatedResponse::json(R"({"media":[]})"));
  CompletionRecorder listed;
  // This way of sending uses bossURL() and yields parsed JSON, where sendLegacyRequest() yields
  // the bytes.
  sender->sendZVCommandRequest(sender->requestWithURL(platform::URL::fromString("zv/zvMediaList", *sender->bossURL())),
                               listed.block());
  ASSERT_TRUE(waitMain([&] { return listed.calls() == 1; }));
  EXPECT_EQ(listed.last()->data(), *platform::Value::fromJSON(R"({"media":[]})"));
}

TEST_F(ZVLegacyCommandSenderTest, ATimedOutRequestNeverShowsThePassword) {
  sender->setPassword("s3cret-pass");
  camera.setLegacyPassword("s3cret-pass");
  camera.respond("/camera/se", SimulatedResponse::bytes({0}).with(SimulatedResponse::Delivery::Stall));
  CompletionRecorder done;
  sender->sendLegacyRequest(legacyRequest("/camera/se?p=%01"), done.block());
  // The request has to be on the wire before the clock moves; otherwise the advance could come
  // before its time-out starts.
  ASSERT_TRUE(camera.waitForStalled(1));
  // Equal to the 5-second time-out that the sender gives its requests.
  clock->advance(5s);
  ASSERT_TRUE(waitMain([&] { return done.calls() == 1; }));
  camera.releaseStalled();
  ASSERT_TRUE(done.last()->error());
  // The caller sees an SDK time-out error, and the network error stays reachable beneath it as the
  // underlying error.
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeTimeout));
  EXPECT_EQ(done.last()->error()->underlyingError()->code(), platform::kURLErrorTimedOut);
  EXPECT_EQ(done.last()->error()->description().find("s3cret"), std::string::npos);

  // The client, the task and the sender each logged it, with "t" masked.
  int clientOrSender = 0, task = 0;
  for (const auto& line : loggedLines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    if (line.rfind("ZelvoSDK.WiFi.Command.Sender: error: ", 0) == 0) ++clientOrSender;
    if (line.rfind("ZelvoSDK.HTTP.Async.Task: request complete: ", 0) == 0) {
      ++task;
      EXPECT_NE(line.find("t=***&p=%01"), std::string::npos) << line;
    }
  }
  // The client and the sender log under the same prefix, so two such lines are expected, one from
  // each. The task's line has a prefix of its own.
  EXPECT_EQ(clientOrSender, 2);
  EXPECT_EQ(task, 1);
}

TEST_F(ZVLegacyCommandSenderTest, ProcessCommandRunsTheLegacyForm) {
  // Overrides just the legacy form, records which sender it was given and completes at once.
  struct Command : zvtest::FakeCommand {
    Command() : FakeCommand(std::string(kZVCameraCommand_Shutter)) {}
    void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& s,
                                        ZVCommandCompletionBlock completion) override {
      received = s;
      completion(ZVCommandResponse::commandResponseWithData(platform::Value(true), nullptr));
    }
    std::shared_ptr<ZVLegacyCommandSender> received;
  };
  auto command = std::make_shared<Command>();
  CompletionRecorder done;
  sender->processCommand(command, done.block());
  EXPECT_EQ(command->received, sender);
  // No wait is needed, since the command calls its completion before processCommand() returns.
  EXPECT_EQ(done.calls(), 1);
  EXPECT_EQ(sender->networkType(), ZVNetworkTypeWiFi);
}
