// The access-point credentials: the length bounds (counted in UTF-16 code units), the characters
// each generation allows, the factory password refused as a whole password only; and the HTTP
// reply rules of the configure flow (a dropped link after the name is applied is the success it
// stands for, "not connected" is not). Also the delayed completion of switching the access point
// on over BLE, and the accessory password read.

#include <gtest/gtest.h>

#include <chrono>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVGetMorvekPasswordCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"
#include "platform/dispatch/ManualClock.h"

using namespace std::chrono_literals;

namespace cmdtest {
namespace {

// One row serves both commands: v1 is the verdict on SSID and password together, while the v2
// command is built without the password, so a row with a bad password can still expect true there.
struct CredentialCase {
  const char* name;
  std::string ssid;
  std::string password;
  bool v1;
  bool v2;  // the SSID alone
};

// The row of 16 characters outside the BMP measures 32 code units, which is within the bounds, so
// its refusal comes from the character rule and not from the length. The factory password is nine
// characters long and so also within the bounds: adding one character before or after it is enough
// to make it pass.
TEST(ZVWifiConfigureCredentialsTest, LengthsCharactersAndTheFactoryPassword) {
  const std::string eight = "abcdefgh";
  const std::string password = "pass_word-1";
  const std::vector<CredentialCase> cases = {
      {"SSID of 7", "abcdefg", password, false, false},
      {"SSID of 8", eight, password, true, true},
      {"SSID of 32", std::string(32, 'a'), password, true, true},
      {"SSID of 33", std::string(33, 'a'), password, false, false},
      {"password of 7", eight, "abcdefg", false, true},
      {"password of 8", eight, "abcdefgh", true, true},
      {"password of 32", eight, std::string(32, 'p'), true, true},
      {"password of 33", eight, std::string(33, 'p'), false, true},
      {"SSID with a space", "my camera", password, false, true},
      {"SSID with an apostrophe", "Bo's_camera", password, false, true},
      {"SSID with all first-generation characters", "Az09_-@x", password, true, true},
      {"SSID with a dot", "my.camera", password, false, false},
      {"the factory password", eight, "zevezozor", false, true},
      {"the factory password and a digit", eight, "zevezozor1", true, true},
      {"a password that ends with the factory one", eight, "xzevezozor", true, true},
      {"password with a space", eight, "pass word", false, true},
      // Seven two-byte letters are 14 bytes but 7 code units: too short.
      {"SSID of 7 non-ASCII letters", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", password, false,
       false},
      // 16 characters outside the BMP are 32 code units; 17 are 34.
      {"SSID of 32 code units", [] { std::string s; for (int i = 0; i < 16; ++i) s += "\xF0\x9F\x98\x80"; return s; }(),
       password, false, false},
      {"empty SSID", "", password, false, false},
  };
  for (const CredentialCase& c : cases) {
    // The trace puts the row's name into the failure output; without it a failing row would show
    // just the two expressions.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZVWifiConfigureV1Command(c.ssid, c.password).validateCredentials(), c.v1);
    EXPECT_EQ(ZVWifiConfigureV2Command(c.ssid).validateCredentials(), c.v2);
  }
}

// The base with a set of its own: lengths only, so that the counting shows.
class LengthsOnly : public ZVWifiConfigureCommandBase {
 public:
  // A key left out of the set leaves out its check. Here no pattern is given, so SSIDs of
  // non-ASCII letters, which the real sets refuse, can pass on length alone.
  explicit LengthsOnly(std::string ssid)
      : ZVWifiConfigureCommandBase(std::move(ssid), "", platform::Value::dictionary({
                                                            {kZVWiFiConstraintKey_SSIDMinimumLength, 8},
                                                            {kZVWiFiConstraintKey_SSIDMaximumLength, 32},
                                                        })) {}
};

TEST(ZVWifiConfigureCredentialsTest, LengthsAreCountedInUTF16CodeUnits) {
  // The count is of whole characters, each given as its UTF-8 byte sequence, so the byte length
  // and the code unit length both follow from it: 7 times a two-byte letter is 14 bytes and 7
  // units.
  auto repeat = [](const char* character, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += character;
    return text;
  };
  // Two-byte letters count one each: 7 are too short though 14 bytes, 32 fit though 64 bytes.
  EXPECT_FALSE(LengthsOnly(repeat("\xC3\xA9", 7)).validateCredentials());
  EXPECT_TRUE(LengthsOnly(repeat("\xC3\xA9", 32)).validateCredentials());
  // Characters outside the basic plane count two: 4 are 8 units, 16 are 32, 17 are 34.
  EXPECT_TRUE(LengthsOnly(repeat("\xF0\x9F\x98\x80", 4)).validateCredentials());
  EXPECT_TRUE(LengthsOnly(repeat("\xF0\x9F\x98\x80", 16)).validateCredentials());
  EXPECT_FALSE(LengthsOnly(repeat("\xF0\x9F\x98\x80", 17)).validateCredentials());
  // No password constraints: any password passes.
  EXPECT_TRUE(LengthsOnly("abcdefgh").validateCredentials());
}

TEST(ZVWifiConfigureCredentialsTest, TheConstraintSetsHoldTheirBounds) {
  platform::Value lengthsOnly = ZVWifiConfigureCommandBase::wifiSSIDConstraintsV2();
  ASSERT_TRUE(lengthsOnly.dictionaryPtr());
  // The third entry is one besides the two length bounds checked below, in spite of the variable's
  // name.
  EXPECT_EQ(lengthsOnly.size(), 3u);
  EXPECT_EQ(lengthsOnly.find(kZVWiFiConstraintKey_SSIDMinimumLength)->toInt64(), 8);
  EXPECT_EQ(lengthsOnly.find(kZVWiFiConstraintKey_SSIDMaximumLength)->toInt64(), 32);
  EXPECT_EQ(ZVWifiConfigureCommandBase::wifiCredentialConstraints().size(), 6u);
  const platform::Value credentials = ZVWifiConfigureCommandBase::wifiCredentialConstraints();
  // The find call gives a pointer that is null for an absent key, so this checks that the key is
  // there, not what pattern it holds.
  EXPECT_TRUE(credentials.find(kZVWiFiConstraintKey_PasswordRegularExpression));
}

class ZVWifiConfigureReplyTest : public CommandTest {
 protected:
  // The control sender's error for a transport failure with this URL error code.
  ZVCommandResponsePtr configureWithURLError(int64_t code) {
    // The reply pairs an empty value with the error. The code is captured by value because the
    // responder stays installed in the client after this helper has returned.
    client->setResponder([code](const platform::URLRequest&, bool) -> ScriptedReply {
      return {{}, platform::Error::make(std::string(platform::kURLErrorDomain), code)};
    });
    auto& done = newRecorder();
    // The credentials meet the first-generation rules, so the outcome comes from the scripted
    // transport error and not from a local refusal. The completion is counted without waiting: it
    // has to run before the call returns.
    ZVWifiConfigureV1Command("My_Camera", "pass_word-1").executeWithZVControlCommandSender(control, done.block());
    EXPECT_EQ(done.calls(), 1);
    return done.last();
  }
};

TEST_F(ZVWifiConfigureReplyTest, ALostConnectionIsSuccessButNotConnectedAndTimeOutAreErrors) {
  // Code -1005 is the URL error for a lost connection. The response then carries neither an error
  // nor data, since no reply body arrived.
  auto lost = configureWithURLError(-1005);
  ASSERT_TRUE(lost);
  EXPECT_FALSE(lost->error());
  EXPECT_TRUE(lost->data().isNull());
  // Code -1009 means not connected and -1001 a time-out. Neither tells that the name was applied,
  // so the error must reach the caller.
  for (int64_t code : {-1009, -1001}) {
    SCOPED_TRACE(code);
    auto failed = configureWithURLError(code);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->error());
  }
}

TEST_F(ZVWifiConfigureReplyTest, SwitchingTheAccessPointOnCompletesOnePointFiveSecondsAfterTheReply) {
  // The steps below need a clock that moves by hand, so the test stops here if the current clock
  // is of another kind.
  auto manual = std::dynamic_pointer_cast<platform::ManualClock>(platform::Clock::current());
  ASSERT_TRUE(manual);
  // Other timers may already be waiting, so the later check looks for a rise above this count and
  // not for a fixed number.
  const size_t before = manual->pendingCount();
  auto& done = newRecorder();
  ZVWiFiAPControlCommand(true).executeWithBLECommandSender(ble, done.block());
  // The delay must be armed before time moves. If the clock were advanced earlier, the 1.5 seconds
  // would start from the later time and the final millisecond below would not reach the end.
  runUntil([&] { return manual->pendingCount() > before; });
  EXPECT_EQ(blePayloads(), (std::vector<platform::Bytes>{{0x17, 0x01, 0x01}}));
  EXPECT_EQ(done.calls(), 0);
  // The two steps bracket the delay: at 1499 ms the completion is still held back, and at 1500 ms
  // it is due.
  advance(1499ms);
  EXPECT_EQ(done.calls(), 0);
  advance(1ms);
  waitFor(done);
  EXPECT_FALSE(done.last()->error());
}

TEST_F(ZVWifiConfigureReplyTest, TheAccessoryPasswordIsReadWithRetriesAndARefusedReadIsAnError) {
  struct Case {
    const char* name;
    platform::Value reply;
    std::optional<std::string> password;  // none: SDK error 9
  };
  // The replies hold a status byte, a length byte and then the text. In the first row 0x00 is
  // success and 0x04 takes the four characters "ab-d"; the cut short row announces nine characters
  // but carries one, so it must fail instead of giving "a".
  const std::vector<Case> cases = {
      {"password", platform::Value(platform::Bytes{0x00, 0x04, 'a', 'b', '-', 'd'}), "ab-d"},
      {"empty password", platform::Value(platform::Bytes{0x00, 0x00}), ""},
      {"refused", platform::Value(platform::Bytes{0x01, 0x04, 'a', 'b', 'c', 'd'}), std::nullopt},
      {"cut short", platform::Value(platform::Bytes{0x00, 0x09, 'a'}), std::nullopt},
      {"not bytes", platform::Value::dictionary({{"a", 1}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing drops the requests of the row before, so the count of one below belongs to this
    // row.
    client->clear();
    client->setResponder([&c](const platform::URLRequest&, bool) -> ScriptedReply { return {c.reply}; });
    auto& done = newRecorder();
    ZVGetMorvekPasswordCommand().executeWithLegacyCommandSender(legacy, done.block());
    ASSERT_EQ(done.calls(), 1);
    ASSERT_EQ(client->requests().size(), 1u);
    EXPECT_EQ(client->requests()[0].url, "http://10.5.5.9:80/morvek/sd?t=zevezozor");
    // The retries travel as a number on the request, which is why a single request is recorded
    // even for the rows that fail.
    EXPECT_EQ(client->requests()[0].retryCount, 5u);
    if (c.password) {
      ASSERT_FALSE(done.last()->error()) << done.last()->description();
      EXPECT_EQ(done.last()->data(), platform::Value(*c.password));
    } else {
      ASSERT_TRUE(done.last()->error());
      EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
      // The refused row carries "abcd" where a password would stand, and the error text must not
      // repeat it, as such texts may end up in logs.
      EXPECT_EQ(done.last()->error()->description().find("abcd"), std::string::npos);
    }
  }
  // Over BLE the command completes at once with the unsupported error, a different code from the
  // one for a bad reply. The recorder can live on the stack because the completion runs before the
  // call returns.
  zvtest::CompletionRecorder overBLE;
  ZVGetMorvekPasswordCommand().executeWithBLECommandSender(ble, overBLE.block());
  ASSERT_EQ(overBLE.calls(), 1);
  EXPECT_TRUE(overBLE.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
}

}  // namespace
}  // namespace cmdtest
