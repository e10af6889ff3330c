// The network firmware update status: what each status reports and when the update finishes,
// and the registration over BLE with the notifications after it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVNetworkFirmwareUpdateStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_notify_otastatus.pb.h"
#include "tests/ZelvoSDK/Camera/Control/CommandTestDoubles.h"
#include "tests/ZelvoSDK/Camera/Status/Commands/StatusRegistrationTestSupport.h"

using platform::Bytes;

namespace {

// Every call of the two blocks, in order: "done" or "done <code>", "progress <n>".
struct Calls {
  std::vector<std::string> lines;

  // Both blocks capture this, so the Calls object must stay in place for as long as the command
  // may call them.
  void attach(ZVNetworkFirmwareUpdateStatusCommand& command) {
    command.setProgressBlock(
        [this](uint64_t percentage) { lines.push_back("progress " + std::to_string(percentage)); });
    command.setCompletionBlock(
        [this](const std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand>&, const platform::ErrorPtr& error) {
          // An error adds its code to the line, so code 5 reads "done 5".
          lines.push_back(error ? "done " + std::to_string(error->code()) : "done");
        });
  }
};

// An empty optional stands for a value the status does not carry, which differs from a percentage
// of 0.
ZVNetworkFirmwareUpdateStatus status(std::optional<int64_t> percentage, std::optional<int64_t> state,
                                     platform::ErrorPtr error = nullptr) {
  return ZVNetworkFirmwareUpdateStatus(percentage, state, std::move(error));
}

TEST(ZVNetworkFirmwareUpdateStatusCommandTest, AReadyStateFinishesOnceThenReportsItsPercentage) {
  auto command = ZVNetworkFirmwareUpdateStatusCommand::create();
  Calls calls;
  calls.attach(*command);
  command->notifyFirmwareUpdateStatusChange(status(40, 1));
  command->notifyFirmwareUpdateStatusChange(status(70, 2));
  // State 5 completes the update before its percentage is reported, hence "done" ahead of
  // "progress 100". The repeat of the same status gives only the progress line, because completion
  // is called once.
  command->notifyFirmwareUpdateStatusChange(status(100, 5));
  command->notifyFirmwareUpdateStatusChange(status(100, 5));
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"progress 40", "progress 70", "done", "progress 100", "progress 100"}));
}

TEST(ZVNetworkFirmwareUpdateStatusCommandTest, AnErrorFinishesWithItAndReportsNoPercentage) {
  auto command = ZVNetworkFirmwareUpdateStatusCommand::create();
  Calls calls;
  calls.attach(*command);
  // The status carries 50 percent as well, but the error takes precedence and no progress line
  // appears. OTA error code 1 becomes SDK error code 5.
  command->notifyFirmwareUpdateStatusChange(status(50, 1, ZVSDKError::errorWithOTAErrorCode(1)));
  EXPECT_EQ(calls.lines, std::vector<std::string>{"done 5"});
}

TEST(ZVNetworkFirmwareUpdateStatusCommandTest, FailedStatesFinishWithRequestFailedAndThePairedDevicesNever) {
  // States 6 to 10 without a percentage call neither block: they are not an end of the update, and
  // there is no progress to report.
  for (int64_t state = 6; state <= 10; ++state) {
    // A new command for each state, so that a completion already given for one state cannot hide a
    // second one.
    auto command = ZVNetworkFirmwareUpdateStatusCommand::create();
    Calls calls;
    calls.attach(*command);
    command->notifyFirmwareUpdateStatusChange(status(std::nullopt, state));
    EXPECT_TRUE(calls.lines.empty()) << state;
  }
  // States 3 and 4 finish the update with an error although the status carries none; the command
  // derives it from the state.
  for (int64_t state : {3, 4}) {
    auto command = ZVNetworkFirmwareUpdateStatusCommand::create();
    Calls calls;
    calls.attach(*command);
    command->notifyFirmwareUpdateStatusChange(status(std::nullopt, state));
    EXPECT_EQ(calls.lines, std::vector<std::string>{"done 5"}) << state;
    const auto error = ZVNetworkFirmwareUpdateStatusCommand::errorWithOTAState(state);
    ASSERT_TRUE(error);
    EXPECT_FALSE(zvtest::developerMessage(error).empty());
  }
  // State 5 is the successful end, so it yields no error.
  EXPECT_FALSE(ZVNetworkFirmwareUpdateStatusCommand::errorWithOTAState(5));
}

VORP_NotifyOTAStatus otaStatus(int32_t percentage, int state) {
  VORP_NotifyOTAStatus message;
  message.set_ota_percentage(percentage);
  message.set_ota_state(static_cast<VORP_EnumOTAState>(state));
  return message;
}

class NetworkFirmwareUpdateStatusOverBLETest : public statustest::StatusRegistrationTest {
 protected:
  void SetUp() override {
    statustest::StatusRegistrationTest::SetUp();
    calls.attach(*command);
    // Nothing needs capturing, since the three-argument notify is static. The answer goes out
    // under id 0xF6, while later notifications use 0xF7.
    answerQuery = [](platform::BLESimulatedPeripheral& peripheral) { notify(peripheral, 0xF6, otaStatus(0, 1)); };
  }

  std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand> command = ZVNetworkFirmwareUpdateStatusCommand::create();
  Calls calls;
};

TEST_F(NetworkFirmwareUpdateStatusOverBLETest, TheAnswerAndEveryNotificationAreProcessedUntilUnregistered) {
  command->registerBLEStatusUpdater(updater);
  // The answer carries 0 percent in state 1. A percentage of 0 counts as present and gives the
  // first line, "progress 0".
  runUntil([&] { return calls.lines.size() == 1; });
  EXPECT_EQ(queries(), std::vector<Bytes>{(Bytes{0xF5, 0x77, 0x08, 0x01, 0x08, 0x02})});
  notify(0xF7, otaStatus(60, 1));
  notify(0xF7, otaStatus(100, 5));
  // One line from the answer, one from 60 percent, and two from state 5, which gives "done" and
  // then "progress 100": four in total.
  runUntil([&] { return calls.lines.size() == 4; });
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"progress 0", "progress 60", "done", "progress 100"}));

  command->unregisterBLEStatusUpdater(updater);
  // The unregister query gets the same answer as the first one and is still processed, which adds
  // the fifth line. Waiting for it here means that a sixth line could only come from the
  // notification sent afterwards.
  runUntil([&] { return calls.lines.size() == 5; });
  EXPECT_EQ(queries()[1], (Bytes{0xF5, 0x77, 0x10, 0x01, 0x10, 0x02}));
  EXPECT_EQ(calls.lines.back(), "progress 0") << "the unregistration's answer";
  notify(0xF7, otaStatus(10, 1));
  settle();
  EXPECT_EQ(calls.lines.size(), 5u) << "no longer listening";
}

}  // namespace
