/*
 * Runs a bare command built on the base over the three transports and checks that each refuses it:
 * one completion, no data, and error 7 in the SDK's domain. A table of callables hides the
 * different method names, so two of the tests simply loop over it. The senders are null
 * throughout, which works because the refusal has no need of one. The last test calls the shared
 * refusal directly, with a message of its own.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/Control/CommandTestDoubles.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"

namespace {

using zvtest::CompletionRecorder;
using zvtest::FakeCommand;

using Execute = std::function<void(ZVCommand&, ZVCommandCompletionBlock)>;

// The callables take the completion by value and move it on. The name beside each one tells in a
// failure message which transport was running.
const std::pair<const char*, Execute> kTransports[] = {
    {"legacy",
     [](ZVCommand& c, ZVCommandCompletionBlock b) { c.executeWithLegacyCommandSender(nullptr, std::move(b)); }},
    {"BLE", [](ZVCommand& c, ZVCommandCompletionBlock b) { c.executeWithBLECommandSender(nullptr, std::move(b)); }},
    {"control",
     [](ZVCommand& c, ZVCommandCompletionBlock b) { c.executeWithZVControlCommandSender(nullptr, std::move(b)); }},
};

TEST(ZVCommandBaseTest, EveryTransportRefusesOnceBeforeReturning) {
  for (const auto& [transport, execute] : kTransports) {
    FakeCommand command("ZVCAMERA_TEST");
    CompletionRecorder recorder;
    execute(command, recorder.block());

    // Checked right after the call, with no waiting, so a refusal delivered later would fail here.
    ASSERT_EQ(recorder.calls(), 1) << transport;
    const auto response = recorder.last();
    EXPECT_TRUE(response->data().isNull()) << transport;
    ASSERT_NE(response->error(), nullptr) << transport;
    EXPECT_EQ(response->error()->domain(), ZVSDKErrorDomain) << transport;
    EXPECT_EQ(response->error()->code(), 7) << transport;
    EXPECT_EQ(zvtest::developerMessage(response->error()), "command not supported") << transport;
  }
}

TEST(ZVCommandBaseTest, EmptyCompletionBreaksNothing) {
  for (const auto& [transport, execute] : kTransports) {
    FakeCommand command("ZVCAMERA_TEST");
    execute(command, nullptr);
    // The refusal without a completion leaves the command as it was: the next call is refused
    // once, with the same error, as on a fresh command.
    CompletionRecorder recorder;
    execute(command, recorder.block());
    ASSERT_EQ(recorder.calls(), 1) << transport;
    ASSERT_NE(recorder.last()->error(), nullptr) << transport;
    EXPECT_EQ(recorder.last()->error()->code(), 7) << transport;
    EXPECT_EQ(zvtest::developerMessage(recorder.last()->error()), "command not supported") << transport;
  }
}

TEST(ZVCommandBaseTest, RefusalOfACommandOutsideTheBaseCarriesItsOwnMessage) {
  CompletionRecorder recorder;
  // A static call with no command object, for code that has to refuse in the same form but with a
  // different message.
  ZVCommandBase::refuseUnsupported(recorder.block(), "BLE live stream not supported.");
  ASSERT_EQ(recorder.calls(), 1);
  EXPECT_EQ(recorder.last()->error()->code(), 7);
  EXPECT_EQ(zvtest::developerMessage(recorder.last()->error()), "BLE live stream not supported.");
}

}  // namespace
