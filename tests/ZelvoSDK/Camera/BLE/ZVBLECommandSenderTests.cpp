// The BLE command sender: which commands it takes, where its factories address requests, the
// order of its queues, error mapping, cancellation and what reaches the log.

#include <gtest/gtest.h>

#include <deque>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestAsyncTask.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"

using platform::BLESimulatedOperation;
using platform::BLESimulatedReply;
using platform::Bytes;
using platform::Value;

namespace bletest {
namespace {

// Runs commands through a ZVBLECommandSender connected to the simulated camera. A command builds
// its request with one of the sender's factories and hands it back to sendRequest, which queues it
// and reports a response or an SDK error to the completion block. The fixture records each
// completion together with the number of writes made so far, which is how the tests see the order
// of the queue. Further tests cover cancelling, releasing the sender, the addressing of each
// factory, the capability check and what the log may contain.
class FakeAdvertisement final : public ZVBLECameraAdvertisementInfo {
 public:
  explicit FakeAdvertisement(uint64_t capabilities) : capabilities_(capabilities) {}
  // Every requested bit has to be present. With capabilities 1 a request for 1 is true, and with
  // capabilities 2 it is false because 2 & 1 is 0.
  bool hasCapability(uint64_t capability) const override { return (capabilities_ & capability) == capability; }

 private:
  uint64_t capabilities_;
};

// A command whose BLE form sends plain command `id` with `parameter`.
class PlainCommand final : public ZVCommandBase {
 public:
  PlainCommand(uint8_t id, Bytes parameter = {}) : id_(id), parameter_(std::move(parameter)) {}
  // The same identifier is reported whatever id_ is, so only the written bytes tell two of these
  // commands apart.
  std::string_view identifier() const override { return kZVCameraCommand_SetDateAndTimeId; }
  // An empty parameter is left out altogether, giving the two-byte packet 0x01, id. If the factory
  // refuses the parameters it returns null, and sendRequest still completes the command, with an
  // invalid parameter error.
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override {
    ZVBLECameraCommandRequestSerializer serializer;
    std::vector<Bytes> parameters;
    if (!parameter_.empty()) parameters.push_back(parameter_);
    sender->sendRequest(sender->commandRequestWithCommandId(id_, parameters, serializer), std::move(completionBlock));
  }

 private:
  uint8_t id_;
  Bytes parameter_;
};

// The response is that of the latest completion, so it means something only together with calls.
// The write count covers everything written by the test up to that moment, not just this command's
// packets.
struct CommandResult {
  int calls = 0;
  ZVCommandResponsePtr response;
  size_t writesAtCompletion = 0;
};

// Adds a sender with capability 1 to the simulated camera. The base set-up has to run first
// because it provides the peripheral.
class BLECommandSenderTest : public BLECameraTest {
 protected:
  void SetUp() override {
    BLECameraTest::SetUp();
    sender_ = ZVBLECommandSender::create(peripheral_, std::make_shared<FakeAdvertisement>(1));
  }
  void TearDown() override {
    // Cancelling before the base tear-down keeps queued commands from starting to write while the
    // simulated camera is being taken down.
    sender_->cancelPendingOperations();
    BLECameraTest::TearDown();
  }

  // Kept by the fixture: a completion may still run while the test tears down.
  CommandResult& newCommandResult() { return commandResults_.emplace_back(); }

  // The block keeps a reference to the result and a pointer to the fixture, so both must outlive
  // the command. Results therefore come from newCommandResult and not from the test's own stack.
  ZVCommandCompletionBlock record(CommandResult& result) {
    return [this, &result](ZVCommandResponsePtr response) {
      ++result.calls;
      result.response = std::move(response);
      result.writesAtCompletion = written().size();
    };
  }
  // Answers each write at once with length 2, the same command id and status 0, a success without
  // data.
  void answerEveryCommand() {
    ble_test::respondToWrites(camera_, zvble_test::kCommand, zvble_test::kResponse, [](const Bytes& value) {
      return std::vector<Bytes>{{0x02, value[1], 0x00}};
    });
  }

  std::shared_ptr<ZVBLECommandSender> sender_;
  // A deque, because growing it at the end leaves references to earlier elements valid. A vector
  // could move them while a block still points at one.
  std::deque<CommandResult> commandResults_;
};

TEST_F(BLECommandSenderTest, CommandsRunInOrderEachAfterThePreviousCompletion) {
  answerEveryCommand();
  CommandResult& first = newCommandResult();
  CommandResult& second = newCommandResult();
  sender_->processCommand(std::make_shared<PlainCommand>(0x10), record(first));
  sender_->processCommand(std::make_shared<PlainCommand>(0x11), record(second));
  runUntil([&] { return second.calls > 0; });
  ASSERT_EQ(first.calls, 1);
  ASSERT_EQ(second.calls, 1);
  EXPECT_FALSE(first.response->error());
  // A success without data gives an empty byte value, not a null one. Null data goes with an
  // error, as in the write error test below.
  EXPECT_EQ(first.response->data(), Value(Bytes{}));
  // One write at the first completion means the second command was still held back at that point.
  EXPECT_EQ(first.writesAtCompletion, 1u);
  EXPECT_EQ(written(), (std::vector<Bytes>{{0x01, 0x10}, {0x01, 0x11}}));
}

// The first command is never answered, so it occupies its queue for the whole test. The second
// write can appear only if the clock operation goes around it.
TEST_F(BLECommandSenderTest, SettingTheClockIsNotQueuedBehindAWaitingCommand) {
  CommandResult& waiting = newCommandResult();
  sender_->processCommand(std::make_shared<PlainCommand>(0x10), record(waiting));
  waitForWrites(1);

  std::vector<ZVBLECameraResponsePtr> updates;
  ZVBLECameraCommandRequestSerializer serializer;
  // The response receiver is given feature 0 and id 13, matching the command id, so the answer to
  // the waiting command 0x10 would not count as an update.
  auto task = ZVBLECameraRequestAsyncTask::create(sender_->commandRequestWithCommandId(13, {{0x07, 0xE5}}, serializer),
                                                  {ZVBLECameraResponseReceiver::create(0, 13)});
  task->setResponseSerializer(std::make_shared<ZVBLECameraResponseSerializer>());
  // The task reaches the block as an argument, so the block need not capture it and form a
  // reference cycle. Stopping on the first response ends the task after a single update.
  task->setUpdateBlock([&updates](const std::shared_ptr<ZVBLECameraRequestAsyncTask>& t, const ZVBLECameraResponsePtr& r) {
    t->stop();
    updates.push_back(r);
  });
  auto operation = ZVAsyncOperation::create(task);
  // addOperationRequest receives only the operation, so its name is what carries the command
  // identifier.
  operation->setName(std::string(kZVCameraCommand_SetDateAndTimeId));
  sender_->addOperationRequest(operation);
  waitForWrites(2);
  // Length 4 covers the id 0x0D, the parameter length 2 and the two parameter bytes.
  EXPECT_EQ(written().back(), (Bytes{0x04, 0x0D, 0x02, 0x07, 0xE5}));
  notify({0x02, 0x0D, 0x00});
  runUntil([&] { return !updates.empty(); });
  EXPECT_EQ(updates.size(), 1u);
  EXPECT_EQ(waiting.calls, 0);
}

// Compare the failed packet write in the operation tests, where the Bluetooth domain is kept. By
// the time the error reaches a command it has been mapped, here from a connection timeout to the
// SDK's timeout code.
TEST_F(BLECommandSenderTest, BluetoothWriteErrorReachesTheCommandAsAnSdkError) {
  camera_->script(BLESimulatedOperation::Write,
                  BLESimulatedReply::fail(zvble_test::bluetoothError(platform::kBluetoothErrorConnectionTimeout)));
  CommandResult& result = newCommandResult();
  sender_->processCommand(std::make_shared<PlainCommand>(0x10), record(result));
  runUntil([&] { return result.calls > 0; });
  ASSERT_TRUE(result.response);
  EXPECT_TRUE(isSdkError(result.response->error(), ZVSDKErrorCodeTimeout)) << result.response->description();
  EXPECT_TRUE(result.response->data().isNull());
}

TEST_F(BLECommandSenderTest, ParameterTooLongIsRefusedBeforeAnythingIsWritten) {
  CommandResult& result = newCommandResult();
  // 255 bytes is the most that the one-byte parameter length can express, and this is one more.
  sender_->processCommand(std::make_shared<PlainCommand>(0x10, Bytes(256, 0x41)), record(result));
  runUntil([&] { return result.calls > 0; });
  EXPECT_TRUE(isSdkError(result.response->error(), ZVSDKErrorCodeInvalidParameter));
  EXPECT_TRUE(written().empty());
}

TEST_F(BLECommandSenderTest, AfterCancelPendingOperationsQueuedCommandsNeverWriteAndCompleteOnce) {
  CommandResult& waiting = newCommandResult();
  CommandResult& queued1 = newCommandResult();
  CommandResult& queued2 = newCommandResult();
  sender_->processCommand(std::make_shared<PlainCommand>(0x10), record(waiting));
  sender_->processCommand(std::make_shared<PlainCommand>(0x11), record(queued1));
  sender_->processCommand(std::make_shared<PlainCommand>(0x12), record(queued2));
  waitForWrites(1);
  sender_->cancelPendingOperations();
  // Both queued commands complete while the clock stands still, so their cancelled errors do not
  // come from a timer.
  runUntil([&] { return queued1.calls > 0 && queued2.calls > 0; });
  EXPECT_TRUE(isSdkError(queued1.response->error(), ZVSDKErrorCodeCancelled));
  EXPECT_TRUE(isSdkError(queued2.response->error(), ZVSDKErrorCodeCancelled));
  // The waiting one ends by its response timer.
  EXPECT_EQ(waiting.calls, 0);
  // A command already waiting for its answer is not interrupted by the cancel. It holds on until
  // its five seconds are over and then reports a timeout.
  advanceSeconds(5);
  EXPECT_EQ(waiting.calls, 1);
  EXPECT_TRUE(isSdkError(waiting.response->error(), ZVSDKErrorCodeTimeout));
  advanceSeconds(10);
  // The end of the waiting command frees the queue. The count must stay at one write, since the
  // commands behind it were already completed as cancelled.
  EXPECT_EQ(written().size(), 1u);
  EXPECT_EQ(queued1.calls + queued2.calls, 2);
}

TEST_F(BLECommandSenderTest, CommandsOfAReleasedSenderStillCompleteOnce) {
  // A separate sender, owned by this test alone, so that the reset below really releases it while
  // sender_ stays valid for the tear-down.
  auto sender = ZVBLECommandSender::create(peripheral_, std::make_shared<FakeAdvertisement>(1));
  CommandResult& waiting = newCommandResult();
  CommandResult& queued = newCommandResult();
  sender->processCommand(std::make_shared<PlainCommand>(0x10), record(waiting));
  sender->processCommand(std::make_shared<PlainCommand>(0x11), record(queued));
  waitForWrites(1);
  // Releasing the sender has the same effect as cancelPendingOperations: the queued command is
  // cancelled and the waiting one runs into its timeout. A caller may drop the sender without
  // losing a completion.
  sender.reset();
  runUntil([&] { return queued.calls > 0; });
  EXPECT_TRUE(isSdkError(queued.response->error(), ZVSDKErrorCodeCancelled));
  advanceSeconds(5);
  ASSERT_EQ(waiting.calls, 1);
  EXPECT_TRUE(isSdkError(waiting.response->error(), ZVSDKErrorCodeTimeout));
  advanceSeconds(10);
  EXPECT_EQ(waiting.calls + queued.calls, 2);
  EXPECT_EQ(written().size(), 1u);
}

TEST_F(BLECommandSenderTest, FactoriesAddressTheirCharacteristicPairs) {
  ZVBLECameraCommandRequestSerializer command;
  ZVBLECameraProtoBufRequestSerializer protobuf;
  // One row per factory call: the request it made, the characteristics and service it must
  // address, and the ids by which its answer is recognised.
  struct Case {
    std::shared_ptr<ZVBLECameraMutableRequest> request;
    platform::BluetoothUUID write, response, service;
    uint64_t featureId, responseId;
  };
  // Plain commands have feature id 0 and expect the answer under the command id itself. The
  // protobuf requests name a separate response id, for example action 0x7B answered by 0xFB.
  // Asking for sensor data by command id uses the ordinary command pair, while asking by feature
  // id uses the sensor data pair. Network management is the only row with its own service.
  const Case cases[] = {
      {sender_->commandRequestWithCommandId(60, {}, command), ZVBLECommandSender::commandUUID(),
       ZVBLECommandSender::commandResponseUUID(), ZVBLECommandSender::controlServiceUUID(), 0, 60},
      {sender_->sensorDataCommandRequestWithCommandId(3, {}, command), ZVBLECommandSender::commandUUID(),
       ZVBLECommandSender::commandResponseUUID(), ZVBLECommandSender::controlServiceUUID(), 0, 3},
      {sender_->sensorDataCommandRequestWithFeatureId(0, 3, 3, {}, command), ZVBLECommandSender::sensorDataUUID(),
       ZVBLECommandSender::sensorDataResponseUUID(), ZVBLECommandSender::controlServiceUUID(), 0, 3},
      {sender_->settingsRequestWithFeatureId(0xF3, 0x7B, 0xFB, {}, protobuf), ZVBLECommandSender::settingsUUID(),
       ZVBLECommandSender::settingsResponseUUID(), ZVBLECommandSender::controlServiceUUID(), 0xF3, 0xFB},
      {sender_->queryRequestWithFeatureId(0xF5, 0x72, 0xF2, {}, protobuf), ZVBLECommandSender::queryUUID(),
       ZVBLECommandSender::queryResponseUUID(), ZVBLECommandSender::controlServiceUUID(), 0xF5, 0xF2},
      {sender_->networkManagementWithFeatureId(0x02, 0x03, 0x83, {}, protobuf), ZVBLECommandSender::networkManagementUUID(),
       ZVBLECommandSender::networkManagementResponseUUID(), ZVBLECommandSender::networkManagementServiceUUID(), 0x02, 0x83},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.request);
    EXPECT_EQ(c.request->peripheral(), sender_->peripheral());
    // A request could list several characteristics to read, but each of these must hold exactly
    // the one to write to.
    EXPECT_EQ(c.request->characteristicUUIDs(), std::vector{c.write});
    EXPECT_EQ(c.request->responseCharacteristicUUID(), c.response);
    EXPECT_EQ(c.request->serviceUUID(), c.service);
    EXPECT_EQ(c.request->featureId(), c.featureId);
    EXPECT_EQ(c.request->responseId(), c.responseId);
  }
  // The four digits tell the roles apart within one family.
  EXPECT_EQ(ZVBLECommandSender::commandUUID().uuidString().substr(4, 4), "0072");
  EXPECT_EQ(ZVBLECommandSender::networkManagementResponseUUID().uuidString().substr(4, 4), "0092");
}

TEST_F(BLECommandSenderTest, PublicCommandsNeedTheCapabilityInternalOnesDoNot) {
  // The first entry stands for its whole list, so both lists must be non-empty.
  const std::string_view listed = *ZVCommandSenderConfig::supportedBLECommands().begin();
  const std::string_view internal = *ZVCommandSenderConfig::supportedInternalBLECommands().begin();
  // Capability 2 lacks the bit that public commands need. Internal commands skip that check, but
  // without a peripheral neither kind can be processed.
  auto incapable = ZVBLECommandSender::create(peripheral_, std::make_shared<FakeAdvertisement>(2));
  auto withoutPeripheral = ZVBLECommandSender::create(nullptr, std::make_shared<FakeAdvertisement>(1));

  EXPECT_EQ(sender_->networkType(), ZVNetworkTypeBLE);
  EXPECT_TRUE(sender_->canProcessCommandWithIdentifier(listed));
  EXPECT_FALSE(sender_->canProcessCommandWithIdentifier("ZVCAMERA_NOT_A_COMMAND"));
  EXPECT_FALSE(incapable->canProcessCommandWithIdentifier(listed));
  EXPECT_TRUE(incapable->canProcessInternalCommandWithIdentifier(internal));
  EXPECT_FALSE(withoutPeripheral->canProcessCommandWithIdentifier(listed));
  EXPECT_FALSE(withoutPeripheral->canProcessInternalCommandWithIdentifier(internal));
}

// Secrets of the network-management and authentication requests and their answers.
class BLECommandSenderLogTest : public BLECommandSenderTest {
 protected:
  static std::vector<std::string> lines() { return http_test::VerboseLog::lines(); }

  // Before the fixture's own set-up, whose BLE link logs too.
  http_test::VerboseLog log_;
};

TEST_F(BLECommandSenderLogTest, PasswordsAndCodesNeverReachALogLine) {
  const std::string password = "Tr0ub4dor&3-wifi-password";
  // RequestConnectNew-like message bytes with the password as a string field.
  Bytes message{0x12, static_cast<uint8_t>(password.size())};
  message.insert(message.end(), password.begin(), password.end());
  // The camera echoes the message behind feature 0x02 and response id 0x85, which sends the
  // password through the receiving side's logging as well. The responder refers to the local
  // message, which lives until the test ends.
  ble_test::respondToWrites(camera_, ZVBLECommandSender::networkManagementUUID(),
                            ZVBLECommandSender::networkManagementResponseUUID(), [&](const Bytes&) {
                              Bytes answer{0x02, 0x85};
                              answer.insert(answer.end(), message.begin(), message.end());  // echoed back
                              return framed(answer);
                            });
  ZVBLECameraProtoBufRequestSerializer serializer;
  auto request = sender_->networkManagementWithFeatureId(0x02, 0x05, 0x85, {message}, serializer);
  CommandResult& result = newCommandResult();
  sender_->sendRequest(request, std::make_shared<ZVBLECameraProtoBufResponseSerializer>(), record(result));
  runUntil([&] { return result.calls > 0; });
  // Without a completed exchange the log would say nothing about how answers are treated.
  ASSERT_FALSE(result.response->error());

  // A refused request logs its parameters too.
  ZVBLECameraCommandRequestSerializer command;
  // The password and 240 filler characters make 265 bytes, too many for the one-byte length, so
  // the factory returns null. The password comes first, where a shortened dump would still show
  // it.
  EXPECT_FALSE(sender_->commandRequestWithCommandId(0x22, {platform::bytesFromString(password + std::string(240, 'x'))}, command));

  std::string hex;
  // Eight characters become 16 lowercase hex digits, enough to recognise the password in a dump of
  // raw bytes.
  for (unsigned char c : password.substr(0, 8)) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  const auto logged = lines();
  // With an empty log the loop would check nothing and the test would pass without proving
  // anything.
  ASSERT_FALSE(logged.empty());
  for (const auto& line : logged) {
    EXPECT_EQ(line.find("Tr0ub4dor"), std::string::npos) << line;
    std::string lower = line;
    // Lines are lowered so that uppercase hex is found too. The cast is needed because tolower is
    // undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find(hex), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace bletest
