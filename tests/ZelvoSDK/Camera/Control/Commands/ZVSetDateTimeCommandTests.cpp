// The clock command on the manual clock: it sends the moment 2 seconds after its date, 1.9
// seconds after it is executed, as local time; the year must fit the transport's field; a sender
// gone during the delay gets nothing sent.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "CommandTestSupport.h"
#include "platform/dispatch/ManualClock.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/DateTime/ZVSetDateTimeCommand.h"

using namespace std::chrono_literals;
using platform::Bytes;

namespace cmdtest {
namespace {

// A local date in the time zone the test sets.
std::chrono::system_clock::time_point localDate(int year, int month, int day, int hour, int minute, int second) {
  // The fields start at zero, and std::tm counts years from 1900 and months from 0, so December
  // 2023 is stored as 123 and 11.
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A negative value makes mktime work out for itself whether daylight saving time applies on that
  // date.
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

class ZVSetDateTimeCommandTest : public CommandTest {
 protected:
  // Executes a command for `date` over BLE and runs the clock through its send delay until it
  // completes.
  zvtest::CompletionRecorder& executeOverBLEThroughTheDelay(std::chrono::system_clock::time_point date) {
    auto& done = newRecorder();
    // Counted before the command runs, so that the wait below can tell this command's delay from
    // calls that were already pending. Advancing the clock before the delay is scheduled would
    // make it end too late for this test.
    const size_t pending = pendingCalls();
    std::make_shared<ZVSetDateTimeCommand>(date)->executeWithBLECommandSender(ble, done.block());
    waitForDelayScheduled(pending);
    advance(1900ms);
    waitFor(done);
    return done;
  }

  void SetUp() override {
    const char* zone = std::getenv("TZ");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    // A zone with an offset, so that local time is what is sent, not UTC.
    setenv("TZ", "UTC-3", 1);
    // tzset makes the C library read the new zone. POSIX zone strings count westward, so "UTC-3"
    // is three hours ahead of UTC: noon UTC is 15:00 local time.
    tzset();
    CommandTest::SetUp();
  }
  // The base fixture is taken down while the test zone still applies, and only then is the old
  // zone put back for the tests that follow.
  void TearDown() override {
    CommandTest::TearDown();
    if (savedZone_) {
      setenv("TZ", savedZone_->c_str(), 1);
    } else {
      // A zone that was unset has to be removed, not set to an empty string, because an empty TZ
      // means UTC and not the system's default zone.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty optional when TZ was not set at all, which is different from TZ being set to an empty
  // string.
  std::optional<std::string> savedZone_;
};

// 23:59:59 on 31 December 2023 plus 2 seconds is 00:00:01 on 1 January 2024. The bytes are year
// minus 2000, month, day, hour, minute and second: 24 is %18, followed by 1, 1, 0, 0, 1.
TEST_F(ZVSetDateTimeCommandTest, LegacyAndHTTPSendTwoSecondsLaterAfterOnePointNineSecondsWithTheYearRolledOver) {
  auto command = std::make_shared<ZVSetDateTimeCommand>(localDate(2023, 12, 31, 23, 59, 59));
  auto& legacyDone = newRecorder();
  auto& controlDone = newRecorder();
  command->executeWithLegacyCommandSender(legacy, legacyDone.block());
  command->executeWithZVControlCommandSender(control, controlDone.block());
  // One millisecond short of the delay nothing may have gone out; the single millisecond added
  // below reaches exactly 1900.
  advance(1899ms);
  EXPECT_TRUE(client->requests().empty());
  EXPECT_EQ(legacyDone.calls(), 0);

  advance(1ms);
  // The completions may come a little after the clock has moved, so the test polls for them before
  // it reads the requests.
  ASSERT_TRUE(eventually([&] { return legacyDone.calls() == 1 && controlDone.calls() == 1; }));
  auto urls = client->urls();
  // Both delays end at the same moment and the two requests may go out in either order, so the
  // addresses are sorted before they are compared.
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{
                      "http://10.5.5.9:80/camera/TM?t=zevezozor&p=%18%01%01%00%00%01",
                      "http://172.20.110.51:80/zv/zvControl/command/setup/date_time?p=%18%01%01%00%00%01",
                  }));
  EXPECT_FALSE(legacyDone.last()->error());
  EXPECT_FALSE(controlDone.last()->error());
}

// 09:05:28 plus 2 seconds is 09:05:30, so the last byte is %1e, which is 30. The month is sent
// counting from 1: March is %03, not the 2 that std::tm holds.
TEST_F(ZVSetDateTimeCommandTest, TheQueryHoldsTheLocalFieldsOfTheTargetMoment) {
  auto& done = newRecorder();
  std::make_shared<ZVSetDateTimeCommand>(localDate(2024, 3, 2, 9, 5, 28))
      ->executeWithZVControlCommandSender(control, done.block());
  advance(1900ms);
  ASSERT_TRUE(eventually([&] { return done.calls() == 1; }));
  EXPECT_EQ(client->urls(), std::vector<std::string>{
                                "http://172.20.110.51:80/zv/zvControl/command/setup/date_time?p=%18%03%02%09%05%1e"});
}

// The byte holds the year minus 2000, so 1999 would need -1 and 2256 would need 256, the nearest
// values on either side of 0 to 255.
TEST_F(ZVSetDateTimeCommandTest, AYearOutsideTheOneByteFieldIsRefusedAtOnceAndNothingIsSent) {
  for (const int year : {1999, 2256}) {
    SCOPED_TRACE(year);
    auto command = std::make_shared<ZVSetDateTimeCommand>(localDate(year, 6, 1, 12, 0, 0));
    auto& legacyDone = newRecorder();
    auto& controlDone = newRecorder();
    command->executeWithLegacyCommandSender(legacy, legacyDone.block());
    command->executeWithZVControlCommandSender(control, controlDone.block());
    // The clock has not moved yet, so a completion that is already here proves the year is tested
    // before the delay begins.
    for (auto* done : {&legacyDone, &controlDone}) {
      ASSERT_EQ(done->calls(), 1);
      EXPECT_TRUE(done->last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidParameter));
    }
  }
  // Well past the 1.9 seconds, so a send that had been scheduled in spite of the refusal would
  // show up now.
  advance(5s);
  EXPECT_TRUE(client->requests().empty());
}

TEST_F(ZVSetDateTimeCommandTest, ASenderGoneWhenTheDelayEndsGetsNothingAndTheCommandFails) {
  auto& done = newRecorder();
  std::make_shared<ZVSetDateTimeCommand>(localDate(2024, 3, 2, 9, 5, 28))
      ->executeWithLegacyCommandSender(legacy, done.block());
  // Drops the fixture's reference while the delay is running. The delayed step must not keep the
  // sender alive: it finds the sender gone when it wakes and completes with Cancelled, so the
  // caller still gets an answer.
  legacy.reset();
  advance(1900ms);
  ASSERT_TRUE(eventually([&] { return done.calls() == 1; }));
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled));
  EXPECT_TRUE(client->requests().empty());
}

// Over BLE the payload is the command byte 0x0D, the length 7 and then seven date bytes. The year
// takes two of them, high byte first: 0x07E8 is 2024. The one-byte limit of the other transports
// does not shape this form.
TEST_F(ZVSetDateTimeCommandTest, BLEWritesTheSevenByteDateAfterTheDelayAndHandsBackTheReplyPayload) {
  // The reply repeats the command byte, gives status 0 and then two bytes of payload; just those
  // two reach the completion as data.
  bleReplies = [](const Bytes& written) { return Bytes{written[0], 0x00, 0xAB, 0xCD}; };
  auto& done = newRecorder();
  const size_t pending = pendingCalls();
  std::make_shared<ZVSetDateTimeCommand>(localDate(2023, 12, 31, 23, 59, 59))
      ->executeWithBLECommandSender(ble, done.block());
  waitForDelayScheduled(pending);
  // 1800 and then 100 milliseconds add up to the full delay, with a look at the payloads in
  // between to show that nothing was written early.
  advance(1800ms);
  EXPECT_TRUE(blePayloads().empty());
  advance(100ms);
  waitFor(done);
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{{0x0D, 0x07, 0x07, 0xE8, 0x01, 0x01, 0x00, 0x00, 0x01}}));
  EXPECT_FALSE(done.last()->error());
  EXPECT_EQ(done.last()->data(), platform::Value(Bytes{0xAB, 0xCD}));
}

TEST_F(ZVSetDateTimeCommandTest, BLERejectedReplyFailsWithTheSerializersError) {
  // Any status other than 0 would do for a rejection in principle, but this one, 2, is what the
  // test expects to see reported as InvalidParameter.
  bleReplies = [](const Bytes& written) { return Bytes{written[0], 0x02}; };
  auto& done = executeOverBLEThroughTheDelay(localDate(2024, 3, 2, 9, 5, 28));
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{{0x0D, 0x07, 0x07, 0xE8, 0x03, 0x02, 0x09, 0x05, 0x1E}}));
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidParameter));
}

TEST_F(ZVSetDateTimeCommandTest, BLEAReplyTheCameraRepeatsCompletesTheCommandOnce) {
  // The handler is stored in the camera itself, so a strong pointer captured by it would form a
  // cycle and the camera would never be freed.
  std::weak_ptr<platform::BLESimulatedPeripheral> weak = camera_;
  camera_->setWriteHandler([weak](const platform::BluetoothUUID& uuid, const Bytes& value) {
    auto camera = weak.lock();
    // These are the raw packet bytes: one framing byte comes first, so the command byte is at
    // index 1 and a shorter value has none to answer.
    if (!camera || uuid != ZVBLECommandSender::commandUUID() || value.size() < 2) return;
    // Both answers arrive before the first is handled.
    for (int i = 0; i < 2; ++i) {
      for (auto& packet : bletest::framed(Bytes{value[1], 0x00, static_cast<uint8_t>(0xA0 + i)})) {
        camera->notify(ZVBLECommandSender::commandResponseUUID(), std::move(packet));
      }
    }
  });
  auto& done = executeOverBLEThroughTheDelay(localDate(2024, 3, 2, 9, 5, 28));
  // Runs whatever the second answer may have queued on the main queue, so that the count of 1
  // below is final. The data must be 0xA0 from the first answer, not 0xA1 from the repeat.
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(done.calls(), 1);
  EXPECT_FALSE(done.last()->error());
  EXPECT_EQ(done.last()->data(), platform::Value(Bytes{0xA0}));
}

TEST_F(ZVSetDateTimeCommandTest, CancellingTheSendersOperationsDuringTheDelayWritesNothing) {
  auto& done = newRecorder();
  const size_t pending = pendingCalls();
  std::make_shared<ZVSetDateTimeCommand>(localDate(2024, 3, 2, 9, 5, 28))->executeWithBLECommandSender(ble, done.block());
  waitForDelayScheduled(pending);
  // The cancellation itself ends the command with an error; the clock is moved only afterwards, to
  // show that the abandoned delay no longer writes.
  ble->cancelPendingOperations();
  waitFor(done);
  advance(5s);
  EXPECT_TRUE(blePayloads().empty());
  EXPECT_EQ(done.calls(), 1);
  EXPECT_TRUE(done.last()->error());
}

// The same command object runs twice, one second apart. The first send is due at 1.9 seconds and
// the second at 2.9, so after 1 s plus 900 ms only the first has completed. A delay shared between
// executions would break this.
TEST_F(ZVSetDateTimeCommandTest, TwoExecutionsSendTwoRequestsEachWithItsOwnDelay) {
  auto command = std::make_shared<ZVSetDateTimeCommand>(localDate(2024, 3, 2, 9, 5, 28));
  auto& first = newRecorder();
  auto& second = newRecorder();
  command->executeWithZVControlCommandSender(control, first.block());
  advance(1s);
  command->executeWithZVControlCommandSender(control, second.block());
  advance(900ms);
  ASSERT_TRUE(eventually([&] { return first.calls() == 1; }));
  EXPECT_EQ(second.calls(), 0);
  advance(1s);
  ASSERT_TRUE(eventually([&] { return second.calls() == 1; }));
  EXPECT_EQ(client->requests().size(), 2u);
}

}  // namespace
}  // namespace cmdtest
