// Waking and sleeping: Wake-on-LAN packets through the host's broadcaster (or SDK error 7 when
// there is none), BLE reconnection with its retries and pauses, and the power policy's sequences
// and their encodings.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVOnScreenShortcutsResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVSetPowerPolicyCommand.h"
#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcasterProvider.h"

using namespace std::chrono_literals;
using platform::BLESimulatedOperation;
using platform::BLESimulatedReply;
using platform::Bytes;

namespace cmdtest {
namespace {

// Stands in for the host's broadcaster and keeps each packet as text. Sends can come from the
// command's own queue while the test thread reads, so both sides take the mutex and packets()
// hands out a copy.
class RecordingBroadcaster final : public ZVWOLBroadcaster {
 public:
  void sendWOLPacket(const std::string& macAddress, const std::optional<std::string>& ipAddress) override {
    std::lock_guard lock(mutex_);
    // One string for each packet, address after MAC, with "-" where no IP address was given. A
    // missing address therefore stays distinct from an empty one.
    packets_.push_back(macAddress + " " + ipAddress.value_or("-"));
  }
  std::vector<std::string> packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> packets_;
};

class ZVPowerCommandTest : public CommandTest {
 protected:
  void TearDown() override {
    // The provider is shared by the whole process, so a broadcaster left behind would make the
    // test that expects none depend on the order of tests.
    ZVWOLBroadcasterProvider::setBroadcaster(nullptr);
    CommandTest::TearDown();
  }
  std::shared_ptr<RecordingBroadcaster> installBroadcaster() {
    auto broadcaster = std::make_shared<RecordingBroadcaster>();
    ZVWOLBroadcasterProvider::setBroadcaster(broadcaster);
    return broadcaster;
  }
  // The camera's BLE link down, and its connection attempts answered by `reply` from here on.
  void disconnectCamera(BLESimulatedReply reply) {
    // The disconnect must have completed before the reset, and the new connect reply is set last
    // so that it applies to the attempts made by the command under test.
    zvble_test::Completion disconnected;
    peripheral_->disconnectWithCompletionBlock(disconnected.block());
    runUntil([&] { return disconnected.calls > 0; });
    // A disconnect asked for refuses connects until the link is reset.
    peripheral_->reset();
    camera_->setDefaultReply(BLESimulatedOperation::Connect, std::move(reply));
  }
  // The count runs from the start of the simulated camera and includes the fixture's own
  // connection, so tests compare it with a value taken beforehand.
  size_t connectAttempts() const { return camera_->requestCount(BLESimulatedOperation::Connect); }
};

// With no broadcaster installed, the command must report an error at once, count no packet as sent
// and not fall back to an HTTP request.
TEST_F(ZVPowerCommandTest, WakeOverWiFiWithoutABroadcasterFailsAsUnsupportedInsteadOfClaimingSuccess) {
  auto command = ZVPowerCommand::create(true);
  auto& done = newRecorder();
  command->executeWithZVControlCommandSender(control, done.block());
  ASSERT_EQ(done.calls(), 1);
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  EXPECT_EQ(command->sendCount(), 0);
  EXPECT_TRUE(client->requests().empty());
}

TEST_F(ZVPowerCommandTest, WakeOverWiFiSendsOnePacketToTheSendersAddressesAndCompletesAtOnce) {
  auto broadcaster = installBroadcaster();
  auto command = ZVPowerCommand::create(true);
  auto& done = newRecorder();
  command->executeWithZVControlCommandSender(control, done.block());
  ASSERT_EQ(done.calls(), 1);
  EXPECT_FALSE(done.last()->error());
  EXPECT_TRUE(done.last()->data().isNull());
  // The completion does not wait for the packet, so the packet is polled for. Checking the list
  // directly would race with the send.
  ASSERT_TRUE(eventually([&] { return broadcaster->packets().size() == 1; }));
  EXPECT_EQ(broadcaster->packets(), std::vector<std::string>{std::string(kControlMAC) + " " + kControlAddress});
  // Ten seconds on the test clock would bring out any resend. A command made with create sends a
  // single packet.
  advance(10s);
  EXPECT_EQ(command->sendCount(), 1);
  EXPECT_TRUE(client->requests().empty());
}

// A count of 3 means three packets altogether, the first at once and the others 500 ms apart: at
// 0, 500 and 1000 ms. Each send is awaited before the clock moves on.
TEST_F(ZVPowerCommandTest, ResendsFollowTheIntervalOnTheClockAndCancelDropsTheRest) {
  auto broadcaster = installBroadcaster();
  auto command = ZVPowerCommand::initWithPowerOnResendCount(3, 0.5);
  command->executeWithZVControlCommandSender(control, nullptr);
  ASSERT_TRUE(eventually([&] { return command->sendCount() == 1; }));
  // One millisecond short of the interval must send nothing, and the next millisecond must send.
  // Together they pin the pause to exactly 0.5 seconds.
  advance(499ms);
  EXPECT_EQ(command->sendCount(), 1);
  advance(1ms);
  ASSERT_TRUE(eventually([&] { return command->sendCount() == 2; }));
  advance(500ms);
  ASSERT_TRUE(eventually([&] { return command->sendCount() == 3; }));
  advance(5s);
  EXPECT_EQ(broadcaster->packets().size(), 3u);

  auto cancelled = ZVPowerCommand::initWithPowerOnResendCount(3, 0.5);
  cancelled->executeWithZVControlCommandSender(control, nullptr);
  ASSERT_TRUE(eventually([&] { return cancelled->sendCount() == 1; }));
  cancelled->cancel();
  advance(5s);
  // Waits for the command's queue to get through what it already holds, so a resend that slipped
  // past the cancel would be counted below.
  cancelled->queue()->sync([] {});
  EXPECT_EQ(cancelled->sendCount(), 1);
}

// Five retries after the first attempt make six in total. The loop enters round n with n attempts
// made, checks that no more follow while the clock stands still, then advances 500 ms and waits
// for attempt n + 1.
TEST_F(ZVPowerCommandTest, BLEWakeRetriesFiveTimesWithAPauseAndMapsTheLastError) {
  disconnectCamera(BLESimulatedReply::fail(zvble_test::bluetoothError(platform::kBluetoothErrorConnectionFailed)));
  const size_t before = connectAttempts();
  auto& done = newRecorder();
  ZVPowerCommand::create(true)->executeWithBLECommandSender(ble, done.block());
  runUntil([&] { return connectAttempts() == before + 1; });
  for (size_t retry = 1; retry <= 5; ++retry) {
    // No retry before the pause has passed.
    settle();
    EXPECT_EQ(connectAttempts(), before + retry);
    EXPECT_EQ(done.calls(), 0);
    advance(std::chrono::milliseconds(500));
    runUntil([&] { return connectAttempts() == before + 1 + retry; });
  }
  waitFor(done);
  // Another five seconds would reveal a seventh attempt or a second completion.
  advance(5s);
  EXPECT_EQ(connectAttempts(), before + 6);
  ASSERT_EQ(done.calls(), 1);
  ASSERT_TRUE(done.last()->error());
  EXPECT_EQ(done.last()->error()->domain(), ZVSDKErrorDomain) << done.last()->description();
}

TEST_F(ZVPowerCommandTest, BLEWakeThatConnectsOnTheLastRetryCompletesEmpty) {
  disconnectCamera(BLESimulatedReply::fail(zvble_test::bluetoothError(platform::kBluetoothErrorConnectionFailed)));
  const size_t before = connectAttempts();
  auto& done = newRecorder();
  ZVPowerCommand::create(true)->executeWithBLECommandSender(ble, done.block());
  for (size_t attempt = 1; attempt <= 5; ++attempt) {
    runUntil([&] { return connectAttempts() == before + attempt; });
    // By now five attempts have been made, the first and four retries. Switching the reply here
    // lets the sixth, which is the last one allowed, connect.
    if (attempt == 5) camera_->setDefaultReply(BLESimulatedOperation::Connect, BLESimulatedReply::succeed());
    advance(std::chrono::milliseconds(500));
  }
  waitFor(done);
  EXPECT_FALSE(done.last()->error()) << done.last()->description();
  EXPECT_TRUE(done.last()->data().isNull());
}

TEST_F(ZVPowerCommandTest, SleepIsOneRequestAndNeverReconnects) {
  // Taken while the link is still up, so an unchanged count means that sleeping used the existing
  // connection.
  const size_t before = connectAttempts();
  auto& done = newRecorder();
  ZVPowerCommand::create(false)->executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  EXPECT_EQ(blePayloads(), std::vector<Bytes>{{0x05}});
  EXPECT_EQ(connectAttempts(), before);
}

TEST(ZVPowerPolicyTest, SequencesAndTheirEncoding) {
  // Entries read as unit, interval, state. A policy that starts in an "on" state gets the entry
  // {6, 0, 18} in front. Adding a state puts the given time on the entry before it and appends the
  // new state with time 0: BLE on for 30 minutes, then off, gives {1, 30, 2} and {1, 0, 1}.
  ZVPowerPolicy policy(ZVPowerStateEntry::kPowerStateBLEOn);
  policy.addNextPowerPolicyState(ZVPowerStateEntry::kPowerStateAllRadiosOff, 30, ZVPowerStateEntry::kTimeUnitMinutes);
  EXPECT_EQ(policy.powerStateEntries(), (std::vector<ZVPowerStateEntry>{{6, 0, 18}, {1, 30, 2}, {1, 0, 1}}));
  // (skip, 0, restore), (minutes, 30, BLE), (minutes, 0, off)
  EXPECT_EQ(policy.encode(), (Bytes{0x0A, 0x06, 0x08, 0x06, 0x10, 0x12, 0x18, 0x00, 0x0A, 0x06, 0x08, 0x01, 0x10,
                                    0x03, 0x18, 0x1E, 0x0A, 0x06, 0x08, 0x01, 0x10, 0x04, 0x18, 0x00}));

  // A policy that starts with off is a single entry, without the restore entry in front.
  EXPECT_EQ(ZVPowerPolicy(1).powerStateEntries(), (std::vector<ZVPowerStateEntry>{{1, 0, 1}}));
  // A state and a unit without a protocol value encode as unknown (0).
  ZVPowerPolicy unknown(1);
  // State 5 lands in the new last entry, while unit 9 and time 2 go to the entry before it. So the
  // first entry encodes unit 0 and the second encodes state 0, each keeping its other fields.
  unknown.addNextPowerPolicyState(5, 2, 9);
  EXPECT_EQ(unknown.encode(), (Bytes{0x0A, 0x06, 0x08, 0x00, 0x10, 0x04, 0x18, 0x02, 0x0A, 0x06, 0x08, 0x01, 0x10,
                                     0x00, 0x18, 0x00}));
}

// The texts come from separate fields: the state text from the third number, the interval text
// from the first two. A state without a text and the unit 6 both give an empty string instead of a
// placeholder.
TEST(ZVPowerPolicyTest, EntryTexts) {
  EXPECT_EQ(ZVPowerStateEntry(1, 30, 3).powerStateAsString(), "BLE+STA ON");
  EXPECT_EQ(ZVPowerStateEntry(6, 0, 18).powerStateAsString(), "Internal: Restore power");
  EXPECT_EQ(ZVPowerStateEntry(1, 0, 7).powerStateAsString(), "");
  EXPECT_EQ(ZVPowerStateEntry(1, 30, 3).timeIntervalAsString(), "30 min");
  EXPECT_EQ(ZVPowerStateEntry(2, 2, 3).timeIntervalAsString(), "2 hr");
  EXPECT_EQ(ZVPowerStateEntry(3, 1, 3).timeIntervalAsString(), "1 day");
  EXPECT_EQ(ZVPowerStateEntry(6, 0, 18).timeIntervalAsString(), "");
  EXPECT_NE(ZVPowerStateEntry(1, 30, 3).description().find("powerState: BLE+STA ON, timeInterval: 30 min>"),
            std::string::npos);
}

TEST_F(ZVPowerCommandTest, PowerPolicyOverHTTPCarriesBothSequencesInBase64WithLineBreaksEscaped) {
  auto& done = newRecorder();
  // The constructor takes the resume policy first and the suspend policy second, whereas the URL
  // names suspend first. Policy 1 is one entry and gives the short text, policy 4 has the restore
  // entry in front and gives the longer one. The padding "=" is escaped as %3D.
  ZVSetPowerPolicyCommand(ZVPowerPolicy(4), ZVPowerPolicy(1)).executeWithZVControlCommandSender(control, done.block());
  EXPECT_EQ(client->urls(), std::vector<std::string>{"http://172.20.110.51:80/zv/zvControl/command/system/"
                                                     "suspend_resume_state?suspend=CgYIARAEGAA%3D&resume="
                                                     "CgYIBhASGAAKBggBEAEYAA%3D%3D"});

  // Seven steps encode in 56 bytes: more than 64 characters of Base64, so a line break.
  ZVPowerPolicy longPolicy(4);
  // Policy 4 starts with two entries and five more are added, which makes seven of 8 bytes each.
  // The 56 bytes become 76 Base64 characters.
  for (int step = 0; step < 5; ++step) longPolicy.addNextPowerPolicyState(2, step + 1, 1);
  // 48 bytes fill exactly 64 characters, so the sequence has to be longer than that for a second
  // line to begin.
  ASSERT_GT(longPolicy.encode().size(), 48u);
  // Drops the first command's request, so that the single URL below belongs to the long policy.
  client->clear();
  ZVSetPowerPolicyCommand(longPolicy, ZVPowerPolicy(1)).executeWithZVControlCommandSender(control, nullptr);
  ASSERT_EQ(client->urls().size(), 1u);
  const std::string url = client->urls()[0];
  const std::string resume = url.substr(url.find("resume="));
  // The line break has to be present in escaped form, and the next check makes sure that no raw
  // carriage return is in the URL.
  EXPECT_NE(resume.find("%0D%0A"), std::string::npos) << url;
  EXPECT_EQ(resume.find('\r'), std::string::npos);
}

TEST_F(ZVPowerCommandTest, PowerPolicyOverBLESendsSuspendThenResume) {
  auto& done = newRecorder();
  // The test keeps no reference to the command, so both steps have to run to the end without one.
  std::make_shared<ZVSetPowerPolicyCommand>(ZVPowerPolicy(4), ZVPowerPolicy(1))
      ->executeWithBLECommandSender(ble, done.block());
  runUntil([&] { return done.calls() == 1; });
  // The two writes differ in their second id byte, 02 for suspend and 03 for resume, and each is
  // followed by its encoded policy. Suspend takes the constructor's second argument, here policy
  // 1.
  Bytes suspend{0x03, 0x02};
  Bytes resume{0x03, 0x03};
  for (uint8_t byte : ZVPowerPolicy(1).encode()) suspend.push_back(byte);
  for (uint8_t byte : ZVPowerPolicy(4).encode()) resume.push_back(byte);
  EXPECT_EQ(writtenTo(ZVBLECommandSender::networkManagementUUID()), (std::vector<Bytes>{suspend, resume}));
  EXPECT_FALSE(done.last()->error()) << done.last()->description();
  EXPECT_TRUE(done.last()->data().isNull());
}

TEST_F(ZVPowerCommandTest, ARejectedSuspendSequenceEndsThePolicyWithItsErrorAndNoResume) {
  // Answers each request with result 2 instead of success, so the first write is already rejected.
  bleReplies = [](const Bytes& written) { return protoBufReply(written, 2); };
  auto& done = newRecorder();
  std::make_shared<ZVSetPowerPolicyCommand>(ZVPowerPolicy(4), ZVPowerPolicy(1))
      ->executeWithBLECommandSender(ble, done.block());
  runUntil([&] { return done.calls() == 1; });
  // Leaves time for a resume write that should not come. The single write counted below is the
  // suspend request.
  advance(10s);
  EXPECT_EQ(writtenTo(ZVBLECommandSender::networkManagementUUID()).size(), 1u);
  ASSERT_TRUE(done.last()->error());
  EXPECT_EQ(done.last()->error()->localizedDescription(),
            ZVSDKError::errorWithProtoBufGenericResult(2)->localizedDescription());
}

// A plain success reply must not reach the caller as raw bytes: the response carries neither the
// reply nor an error.
TEST_F(ZVPowerCommandTest, AProtoBufCommandAnsweredWithSuccessHasNeitherDataNorError) {
  auto& done = newRecorder();
  std::make_shared<ZVOnScreenShortcutsResetCommand>()->executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  EXPECT_FALSE(done.last()->error());
  EXPECT_TRUE(done.last()->data().isNull());
}

}  // namespace
}  // namespace cmdtest
