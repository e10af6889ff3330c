// The flows of the access point's commands that take more than one request: the first-generation
// configure over the legacy protocol (the handshake, the sleep of the oldest models and the
// 5-second wait on the manual clock, the length-prefixed credentials, the restart), the configure
// writes over BLE and the second generation's read of the current password, the settings read over
// each transport, and the enable command's state machine.

#include <gtest/gtest.h>

#include <chrono>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiGetSettingsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"
#include "platform/net/PercentEncoding.h"

using namespace std::chrono_literals;
using platform::Bytes;
using platform::Value;

namespace cmdtest {
namespace {

// Commands run against a scripted HTTP client and a simulated BLE camera, and the requests or
// writes they leave behind are compared with the expected ones. Time moves by hand: advance shifts
// the clock, settle lets pending work run, and runUntil and waitFor go on until a condition holds
// or a recorder is called. Legacy tests filter the client's URLs down to those after the
// handshake, while BLE tests read the values the camera recorded for a characteristic. The enable
// tests reuse the BLE fixture and feed state notifications to a running command one by one.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class ZVWifiConfigureLegacyTest : public CommandTest {
 protected:
  // A legacy camera of `model` that answers the handshake; "/morvek/WP" fails when asked.
  void answerAs(uint8_t model, bool refuseCredentials = false) {
    // Model and flag are captured by value because the responder outlives this call. The path
    // decides the reply, and both information replies have to be there for the handshake to get
    // through.
    client->setResponder([=](const platform::URLRequest& request, bool) {
      const std::string url = request.url().absoluteString();
      if (contains(url, "/morvek/cv")) return ScriptedReply{Value(morvekInformation())};
      if (contains(url, "/camera/cv")) return ScriptedReply{Value(cameraInformation(2, model, "KN3.31.01.25"))};
      if (refuseCredentials && contains(url, "/morvek/WP")) {
        return ScriptedReply{Value(), ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "refused")};
      }
      // The restart answers 0x52 where other writes answer 0x03, so a test can tell whose reply
      // the command reports.
      if (contains(url, "/morvek/RS")) return ScriptedReply{Value(Bytes{0x00, 0x52})};
      return ScriptedReply{Value(Bytes{0x00, 0x03})};
    });
  }
  // The paths asked after the handshake's own.
  std::vector<std::string> flowRequests() const {
    std::vector<std::string> paths;
    for (const auto& url : client->urls()) {
      // The order of sending is kept, so tests can check positions as well as counts.
      if (contains(url, "/morvek/PW") || contains(url, "/morvek/WP") || contains(url, "/morvek/RS")) paths.push_back(url);
    }
    return paths;
  }
  // The bytes the camera reads from the "p" item once the query is decoded.
  static Bytes decodedParameter(const std::string& url) {
    // The URL must have an item before "p", as the search includes the ampersand; adding 3 skips
    // "&p=" itself.
    const size_t start = url.find("&p=");
    // Length bytes such as 8 and 10 are control characters that can't stand in a URL as they are,
    // so the comparison needs the decoded bytes.
    auto decoded = platform::removePercentEncoding(std::string_view(url).substr(start + 3));
    return decoded ? Bytes(decoded->begin(), decoded->end()) : Bytes();
  }
};

TEST_F(ZVWifiConfigureLegacyTest, ModelsTwoAndThreeSleepFirstAndTheCredentialsFollowFiveSecondsLater) {
  for (uint8_t model : {2, 3}) {
    SCOPED_TRACE(int(model));
    // Drops the requests of the model before, so that the counts start at zero again.
    client->clear();
    answerAs(model);
    auto& done = newRecorder();
    ZVWifiConfigureV1Command("My_Camera1", "password").executeWithLegacyCommandSender(legacy, done.block());
    settle();
    // Just the sleep has been sent so far, its parameter a single zero byte written as %00.
    ASSERT_EQ(flowRequests(), std::vector<std::string>{"http://10.5.5.9:80/morvek/PW?t=zevezozor&p=%00"});
    // One millisecond short of the five seconds nothing more may be sent; the millisecond added
    // below has to release the rest of the flow.
    advance(4999ms);
    settle();
    EXPECT_EQ(flowRequests().size(), 1u);
    EXPECT_EQ(done.calls(), 0);
    advance(1ms);
    runUntil([&] { return done.calls() == 1; });
    const auto requests = flowRequests();
    ASSERT_EQ(requests.size(), 3u);
    // Just the start is compared here, because the escaped credentials are checked byte by byte
    // after decoding.
    EXPECT_TRUE(requests[1].starts_with("http://10.5.5.9:80/morvek/WP?t=zevezozor&p=")) << requests[1];
    EXPECT_EQ(requests[2], "http://10.5.5.9:80/morvek/RS?t=zevezozor");
    // The password first, then the SSID, each behind its length.
    Bytes expected{8, 'p', 'a', 's', 's', 'w', 'o', 'r', 'd', 10, 'M', 'y', '_', 'C', 'a', 'm', 'e', 'r', 'a', '1'};
    // The lengths are 8 for the password and 10 for the SSID, so the parameter holds 1 + 8 + 1 +
    // 10 = 20 bytes.
    EXPECT_EQ(decodedParameter(requests[1]), expected);
    // The restart's reply is the one reported.
    ASSERT_FALSE(done.last()->error()) << done.last()->description();
    EXPECT_EQ(done.last()->data(), Value(Bytes{0x00, 0x52}));
  }
}

TEST_F(ZVWifiConfigureLegacyTest, OtherModelsGetTheCredentialsRightAfterTheHandshake) {
  answerAs(11);
  auto& done = newRecorder();
  ZVWifiConfigureV1Command("My_Camera1", "password").executeWithLegacyCommandSender(legacy, done.block());
  // The clock is not advanced, so a flow that waited five seconds for this model would not
  // complete here.
  runUntil([&] { return done.calls() == 1; });
  const auto requests = flowRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(contains(requests[0], "/morvek/WP"));
  EXPECT_TRUE(contains(requests[1], "/morvek/RS"));
  EXPECT_FALSE(done.last()->error());
}

TEST_F(ZVWifiConfigureLegacyTest, ARefusedWriteEndsTheFlowWithoutRestartAndBadCredentialsSendNothing) {
  // The handshake still succeeds; the credentials are the first request to fail.
  answerAs(11, true);
  auto& done = newRecorder();
  ZVWifiConfigureV1Command("My_Camera1", "password").executeWithLegacyCommandSender(legacy, done.block());
  runUntil([&] { return done.calls() == 1; });
  // The one request is the refused write itself. A restart would have been the second.
  EXPECT_EQ(flowRequests().size(), 1u);
  ASSERT_TRUE(done.last()->error());
  // The error of the write reaches the caller with its own domain and code.
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeNetwork));

  // Without this, the first command's requests would still be listed when the check for an empty
  // list is made.
  client->clear();
  auto& refused = newRecorder();
  // The SSID is the one accepted above, so the password is what gets refused. That happens within
  // the execute call, before the handshake, so the recorder is read without waiting.
  ZVWifiConfigureV1Command("My_Camera1", "zevezozor").executeWithLegacyCommandSender(legacy, refused.block());
  ASSERT_EQ(refused.calls(), 1);
  EXPECT_TRUE(refused.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  EXPECT_TRUE(client->requests().empty());
}

class ZVWifiAccessPointBLETest : public CommandTest {
 protected:
  std::vector<Bytes> written(const platform::BluetoothUUID& uuid) const { return camera_->writtenValues(uuid); }
  static Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }
};

TEST_F(ZVWifiAccessPointBLETest, TheFirstGenerationWritesTheNameThenThePasswordWithALongerTimeOut) {
  std::vector<double> timeoutsAtWrites;
  // The time-out is sampled during the writes because it is back at its old value once the command
  // has completed.
  camera_->setWriteHandler([&](const platform::BluetoothUUID&, const Bytes&) {
    timeoutsAtWrites.push_back(peripheral_->connectionTimeout());
  });
  auto& done = newRecorder();
  ZVWifiConfigureV1Command("My_Camera1", "pass_word").executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  ASSERT_FALSE(done.last()->error()) << done.last()->description();
  EXPECT_EQ(written(ZVBLECommandSender::accessPointSSIDUUID()), std::vector<Bytes>{text("My_Camera1")});
  EXPECT_EQ(written(ZVBLECommandSender::accessPointPasswordUUID()), std::vector<Bytes>{text("pass_word")});
  // There is one entry for each of the two writes: both run under 10 seconds, and afterwards the
  // peripheral is back at 5.
  EXPECT_EQ(timeoutsAtWrites, (std::vector<double>{10.0, 10.0}));
  EXPECT_EQ(peripheral_->connectionTimeout(), 5.0);
}

TEST_F(ZVWifiAccessPointBLETest, AFailedNameWriteNeverWritesThePassword) {
  // The failure is tied to the SSID characteristic, so a password write would go through and be
  // recorded if the command attempted it.
  camera_->script(platform::BLESimulatedOperation::Write,
                  platform::BLESimulatedReply::fail(platform::Error::make("CBATTErrorDomain", 3)),
                  ZVBLECommandSender::accessPointSSIDUUID());
  auto& done = newRecorder();
  ZVWifiConfigureV1Command("My_Camera1", "pass_word").executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  ASSERT_TRUE(done.last()->error());
  EXPECT_TRUE(written(ZVBLECommandSender::accessPointPasswordUUID()).empty());
  // The time-out has to be put back after a failure too, or later commands on this peripheral
  // would run with the longer one.
  EXPECT_EQ(peripheral_->connectionTimeout(), 5.0);
}

TEST_F(ZVWifiAccessPointBLETest, TheSecondGenerationWritesBackThePasswordItRead) {
  // This command takes just a name, so the password it writes has to come from the camera.
  camera_->setValue(ZVBLECommandSender::accessPointSSIDUUID(), text("Old_name1"));
  camera_->setValue(ZVBLECommandSender::accessPointPasswordUUID(), text("kept-pass"));
  auto& done = newRecorder();
  ZVWifiConfigureV2Command("Bo's cam 2").executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  ASSERT_FALSE(done.last()->error()) << done.last()->description();
  EXPECT_EQ(written(ZVBLECommandSender::accessPointSSIDUUID()), std::vector<Bytes>{text("Bo's cam 2")});
  EXPECT_EQ(written(ZVBLECommandSender::accessPointPasswordUUID()), std::vector<Bytes>{text("kept-pass")});

  // The name is checked once the read is done: nothing is written for a name that is too short.
  auto& refused = newRecorder();
  ZVWifiConfigureV2Command("short").executeWithBLECommandSender(ble, refused.block());
  waitFor(refused);
  EXPECT_TRUE(refused.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  // Two reads, one for each command, show that the refused command did read before it checked the
  // name. The SSID count stays at the 1 write of the first command.
  EXPECT_EQ(camera_->requestCount(platform::BLESimulatedOperation::Read, ZVBLECommandSender::accessPointPasswordUUID()),
            2u);
  EXPECT_EQ(written(ZVBLECommandSender::accessPointSSIDUUID()).size(), 1u);
}

TEST_F(ZVWifiAccessPointBLETest, SettingsOverBLEFlagOnlyTheFactoryPassword) {
  struct Case {
    std::string password;
    bool isDefault;
  };
  // An empty characteristic reads as no password.
  for (const Case& c : {Case{"zevezozor", true}, Case{"", false}, Case{"zevezozor1", false}}) {
    SCOPED_TRACE(c.password);
    camera_->setValue(ZVBLECommandSender::accessPointSSIDUUID(), text("Cam-1"));
    camera_->setValue(ZVBLECommandSender::accessPointPasswordUUID(), text(c.password));
    auto& done = newRecorder();
    ZVWiFiGetSettingsCommand().executeWithBLECommandSender(ble, done.block());
    waitFor(done);
    auto settings = ZVWiFiGetSettingsCommand::settingsOfResponse(done.last());
    ASSERT_TRUE(settings) << done.last()->description();
    EXPECT_EQ(settings->ssid(), "Cam-1");
    EXPECT_EQ(settings->password(), c.password.empty() ? std::nullopt : std::optional<std::string>(c.password));
    // The whole password has to match: "zevezozor1" begins with the factory password and is still
    // not flagged, and neither is a missing one.
    EXPECT_EQ(settings->hasDefaultCredentials(), c.isDefault);
    // The description must not show the password. An empty search text would be found at position
    // 0 and fail the check, so a control character is searched for instead.
    EXPECT_EQ(settings->description().find(c.password.empty() ? "\x01" : c.password), std::string::npos);
  }
}

TEST_F(ZVWifiAccessPointBLETest, SettingsOverHTTPTakeTheCameraInfoAndNeverAPassword) {
  // The reply has no password to compare with the factory one, so the flag has to come from the
  // camera's own ap_has_default_credentials.
  client->setResponder([](const platform::URLRequest&, bool) {
    return ScriptedReply{Value::dictionary(
        {{Value("info"), Value::dictionary({{Value("ap_ssid"), Value("Cam-7")},
                                            {Value("ap_has_default_credentials"), Value(true)}})}})};
  });
  auto& done = newRecorder();
  ZVWiFiGetSettingsCommand().executeWithZVControlCommandSender(control, done.block());
  runUntil([&] { return done.calls() == 1; });
  auto settings = ZVWiFiGetSettingsCommand::settingsOfResponse(done.last());
  ASSERT_TRUE(settings) << done.last()->description();
  EXPECT_EQ(settings->ssid(), "Cam-7");
  EXPECT_FALSE(settings->password());
  EXPECT_TRUE(settings->hasDefaultCredentials());
}

TEST_F(ZVWifiAccessPointBLETest, SettingsOverTheLegacyProtocolReadTheAccessoryPassword) {
  // The settings are joined from two replies: the SSID comes from the handshake's /morvek/cv and
  // the password from /morvek/sd.
  client->setResponder([](const platform::URLRequest& request, bool) {
    const std::string url = request.url().absoluteString();
    if (contains(url, "/morvek/cv")) return ScriptedReply{Value(morvekInformation("GP-CAM"))};
    if (contains(url, "/camera/cv")) return ScriptedReply{Value(cameraInformation(2, 11, "KN3.31.01.25"))};
    if (contains(url, "/morvek/sd")) {
      // A zero byte comes first, then the length 9, then the nine letters of the password.
      return ScriptedReply{Value(Bytes{0x00, 0x09, 'z', 'e', 'v', 'e', 'z', 'o', 'z', 'o', 'r'})};
    }
    return ScriptedReply{Value(Bytes{0x00, 0x03})};
  });
  auto& done = newRecorder();
  ZVWiFiGetSettingsCommand().executeWithLegacyCommandSender(legacy, done.block());
  runUntil([&] { return done.calls() == 1; });
  auto settings = ZVWiFiGetSettingsCommand::settingsOfResponse(done.last());
  ASSERT_TRUE(settings) << done.last()->description();
  EXPECT_EQ(settings->ssid(), "GP-CAM");
  EXPECT_EQ(settings->password(), std::optional<std::string>("zevezozor"));
  // No reply here carries a flag for default credentials, so this follows from the password that
  // was read.
  EXPECT_TRUE(settings->hasDefaultCredentials());
}

class ZVWiFiAPEnableTest : public ZVWifiAccessPointBLETest {
 protected:
  // Runs the command until it has written its byte, then notifies the states one by one.
  zvtest::CompletionRecorder& enableWithStates(const std::vector<uint8_t>& states) {
    auto& done = newRecorder();
    // One camera serves several runs within a test, so earlier writes are still recorded. Waiting
    // for the count to grow keeps an old write from ending the wait before this command has
    // written.
    const size_t before = written(ZVBLECommandSender::accessPointPowerUUID()).size();
    ZVWiFiAPEnableCommand().executeWithBLECommandSender(ble, done.block());
    runUntil([&] { return written(ZVBLECommandSender::accessPointPowerUUID()).size() > before; });
    EXPECT_EQ(written(ZVBLECommandSender::accessPointPowerUUID()).back(), Bytes{0x01});
    for (uint8_t state : states) {
      // The states follow the write, as from a camera that reacts to it. Settling after each one
      // lets the command handle it before the next arrives, which matters where the order decides
      // the outcome.
      camera_->notify(ZVBLECommandSender::accessPointStateUUID(), Bytes{state});
      settle();
    }
    return done;
  }
};

TEST_F(ZVWiFiAPEnableTest, StateSequences) {
  struct Case {
    std::vector<uint8_t> states;
    std::optional<int64_t> error;  // none: success
  };
  // State 3 brings success even when it comes first. State 0 means failure once a 1 or 2 has been
  // seen, and whatever follows that failure is ignored.
  const std::vector<Case> cases = {
      {{1, 3}, std::nullopt},
      {{3}, std::nullopt},
      {{0, 3}, std::nullopt},          // a first 0 follows no start: it waits
      {{1, 0}, ZVSDKErrorCodeInvalidState},
      {{2, 0}, ZVSDKErrorCodeInvalidState},
      {{1, 2, 0}, ZVSDKErrorCodeInvalidState},
      {{1, 0, 3}, ZVSDKErrorCodeInvalidState},  // finished at the 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.states));
    auto& done = enableWithStates(c.states);
    if (c.error) {
      // A failure is reported without delay, before the clock moves. The count of exactly 1 also
      // shows that the 3 in the last case doesn't complete the command a second time.
      ASSERT_EQ(done.calls(), 1);
      EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, *c.error));
      EXPECT_EQ(zvtest::developerMessage(done.last()->error()), "BLE request to enable Wi-Fi not successful.");
      continue;
    }
    // Success is reported 1.5 seconds after the state that brought it.
    EXPECT_EQ(done.calls(), 0);
    advance(1499ms);
    // Gives a completion that is due too early the chance to show itself before the count is read.
    settle();
    EXPECT_EQ(done.calls(), 0);
    advance(1ms);
    runUntil([&] { return done.calls() == 1; });
    EXPECT_FALSE(done.last()->error());
  }
}

TEST_F(ZVWiFiAPEnableTest, TenSecondsOfSilenceTimeOutAndEveryStateReArmsTheWait) {
  // A 0 with no start before it leaves the command waiting, so the time-out can be tested from
  // here.
  auto& done = enableWithStates({0});
  advance(9s);
  settle();
  // Sent 9 seconds into the wait, this state starts the ten seconds again.
  camera_->notify(ZVBLECommandSender::accessPointStateUUID(), Bytes{1});
  settle();
  advance(9s);
  settle();
  // By now 18 seconds have passed since the first state but just 9 since the last one. The next
  // second completes the ten and brings the time-out.
  EXPECT_EQ(done.calls(), 0);
  advance(1s);
  runUntil([&] { return done.calls() == 1; });
  ASSERT_TRUE(done.last()->error());
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeTimeout));
}

}  // namespace
}  // namespace cmdtest
