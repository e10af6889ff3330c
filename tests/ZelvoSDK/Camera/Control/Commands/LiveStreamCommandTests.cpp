// The live-stream set-up over BLE: the certificate chain uploaded before the secure set-up, a
// failed upload ending it, and the stream's address kept out of the log.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamSetupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVSecureLiveStreamSetupCommand.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"

using platform::Bytes;

namespace cmdtest {
namespace {

// The set-up of "rtmps://h/a" in window size 7, recorded.
const Bytes kSecureSetUp{0xF1, 0x79, 0x0A, 0x0B, 'r', 't',  'm',  'p',  's', ':',
                         '/',  '/',  'h',  '/',  'a', 0x10, 0x01, 0x18, 0x07};

Bytes upload(char certificate) { return {0xF1, 0x79, 0x32, 0x01, static_cast<uint8_t>(certificate)}; }

std::shared_ptr<ZVSecureLiveStreamSetupCommand> secure(const char* url, std::vector<std::string> chain) {
  return std::make_shared<ZVSecureLiveStreamSetupCommand>(platform::URL::fromString(url), 7, true, std::move(chain));
}

class LiveStreamCommandTest : public CommandTest {};

TEST_F(LiveStreamCommandTest, TheIssuersOfTheChainAreUploadedInOrderBeforeTheSetUp) {
  auto& done = newRecorder();
  secure("rtmps://h/a", {"A", "B", "C"})->executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  EXPECT_FALSE(done.last()->error()) << done.last()->description();
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{upload('B'), upload('C'), kSecureSetUp}));
}

TEST_F(LiveStreamCommandTest, AChainOfOneOrNoneSendsTheSetUpAlone) {
  for (const auto& chain : {std::vector<std::string>{"A"}, std::vector<std::string>{}}) {
    const auto before = writeCounts();
    auto& done = newRecorder();
    secure("RTMPS://h/a", chain)->executeWithBLECommandSender(ble, done.block());
    waitFor(done);
    EXPECT_FALSE(done.last()->error());
    EXPECT_EQ(payloadsSince(before), std::vector<Bytes>{kSecureSetUp});
  }
}

TEST_F(LiveStreamCommandTest, AFailedUploadEndsTheCommandWithItsResponse) {
  bleReplies = [](const Bytes& written) { return protoBufReply(written, 2); };
  auto& done = newRecorder();
  secure("rtmps://h/a", {"A", "B", "C"})->executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  settle();
  ASSERT_TRUE(done.last()->error());
  EXPECT_EQ(done.calls(), 1);
  EXPECT_EQ(blePayloads(), std::vector<Bytes>{upload('B')});
}

TEST_F(LiveStreamCommandTest, TheSetUpGoesOutWithoutACompletionToo) {
  secure("rtmps://h/a", {"A", "B"})->executeWithBLECommandSender(ble, nullptr);
  runUntil([&] { return blePayloads().size() == 2; });
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{upload('B'), kSecureSetUp}));
}

// Run with the log at its most verbose: the address, which holds the stream key, is in no line.
class LiveStreamLogTest : public LiveStreamCommandTest {
 protected:
  http_test::VerboseLog log_;
};

TEST_F(LiveStreamLogTest, NoStreamKeyReachesALogLine) {
  const std::string key = "live_7Kq2secretStreamKey";
  auto& refused = newRecorder();
  ZVLiveStreamSetupCommand(platform::URL::fromString("http://a.example/app/" + key), 12, false)
      .executeWithBLECommandSender(ble, refused.block());
  ASSERT_EQ(refused.calls(), 1);
  // Addresses this long take several packets, which the simulated camera does not answer as one
  // request: what matters here is what the commands and the sender log on the way out.
  ZVLiveStreamSetupCommand(platform::URL::fromString("rtmp://a.example/app/" + key), 12, false)
      .executeWithBLECommandSender(ble, nullptr);
  secure(("rtmps://a.example/app/" + key).c_str(), {"A", "B"})->executeWithBLECommandSender(ble, nullptr);
  runUntil([&] { return writtenTo(ZVBLECommandSender::commandUUID()).size() >= 3; });
  settle();

  const std::vector<std::string> logged = http_test::VerboseLog::lines();
  EXPECT_FALSE(logged.empty());
  for (const std::string& line : logged) {
    EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(line.find("a.example"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace cmdtest
