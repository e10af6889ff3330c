// Request operations on the simulated radio: write and wait with the response timer on the
// manual clock, reassembly, failures, cancellation, reads and plain writes.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraCommandRequestOperation.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryResponseSerializer.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"

using platform::BLESimulatedOperation;
using platform::BLESimulatedReply;
using platform::Bytes;
using platform::Value;

namespace bletest {
namespace {

// Puts requests on the manager's operation queue and plays the camera by hand: writes are
// scripted, held or answered, and the manual clock moves only when a test advances it. Both
// callbacks of an operation record into one OperationResult, whose calls() counts completions of
// either kind. Most request tests first wait for the write or the completion, then check the
// outcome, the error code and the bytes written. Several advance the clock well past the response
// timeout afterwards, so a second completion from a leftover timer would show up in the count.
class BLECameraRequestOperationTest : public BLECameraTest {};

// The answer reads as length 3, command 0x3C, status 0 and one value byte. Only the value byte
// 0x2A reaches the success callback, because header, id and status are stripped on the way.
TEST_F(BLECameraRequestOperationTest, OnePacketAnswerCompletesOnceAndReleasesTheCharacteristic) {
  ble_test::respondToWrites(camera_, zvble_test::kCommand, zvble_test::kResponse,
                            [](const Bytes&) { return std::vector<Bytes>{{0x03, 0x3C, 0x00, 0x2A}}; });
  OperationResult& result = newResult();
  writeNotify(command(0x3C), result);
  waitForCompletion(result);
  EXPECT_EQ(result.successes, 1);
  EXPECT_EQ(result.value, Value(Bytes{0x2A}));
  // With no parameters the framed request is the length byte 1 followed by the command id.
  EXPECT_EQ(written(), (std::vector<Bytes>{{0x01, 0x3C}}));
  EXPECT_FALSE(camera_->isNotifying(zvble_test::kResponse));  // the observer is gone
  // Ten seconds is twice the response timeout, so a timer left running after the success would add
  // a second call here.
  advanceSeconds(10);
  EXPECT_EQ(result.calls(), 1);
}

TEST_F(BLECameraRequestOperationTest, AnswerOverSeveralNotificationsIsReassembledAndDecoded) {
  // A status reply of 40 bytes: twenty entries 1..20 of one byte each.
  Bytes answer{0x13, 0x00};
  // Each entry is an id, a length of 1 and a value equal to the id. The loop adds 19 entries of
  // three bytes to the two leading bytes, 59 bytes in total, which is too long for one
  // notification.
  for (uint8_t id = 1; id <= 19; ++id) answer.insert(answer.end(), {id, 0x01, id});
  ble_test::respondToWrites(camera_, zvble_test::kCommand, zvble_test::kResponse,
                            [answer](const Bytes&) { return framed(answer); });
  OperationResult& result = newResult();
  writeNotify(command(0x13), result, std::make_shared<ZVBLECameraQueryResponseSerializer>());
  waitForCompletion(result);
  ASSERT_EQ(result.successes, 1) << (result.error ? result.error->description() : "");
  ASSERT_TRUE(result.value.isDictionary());
  EXPECT_EQ(result.value.size(), 19u);
  // The serializer keys the dictionary by the id as decimal text and widens the one-byte value to
  // an unsigned 64-bit number. Checking the last entry shows that the tail of the final packet was
  // not lost.
  EXPECT_EQ(*result.value.find("19"), Value(uint64_t{19}));
}

// Holding all three writes lets the test decide when each acknowledgement arrives, and so when the
// response timer starts or restarts.
TEST_F(BLECameraRequestOperationTest, TimesOutFiveSecondsAfterTheLastPacketWrite) {
  for (int i = 0; i < 3; ++i) camera_->script(BLESimulatedOperation::Write, BLESimulatedReply::hold());
  OperationResult& result = newResult();
  writeNotify(command(0x10, {Bytes(40, 0x11)}), result);  // 43 framed bytes: three packets
  waitForWrites(3);
  ASSERT_EQ(written().size(), 3u);

  // No timer before the first write is acknowledged.
  advanceSeconds(30);
  EXPECT_EQ(result.calls(), 0);

  // The releases come at 0, 3 and 6 seconds after the first one. A timer counted from the first
  // acknowledgement would fire at 5 seconds, between the second and third release, so the request
  // survives only if each acknowledgement restarts it.
  ASSERT_TRUE(camera_->release(BLESimulatedOperation::Write));
  settle();
  advanceSeconds(3);
  ASSERT_TRUE(camera_->release(BLESimulatedOperation::Write));
  settle();
  advanceSeconds(3);
  ASSERT_TRUE(camera_->release(BLESimulatedOperation::Write));
  settle();
  // Measured from the third acknowledgement, 4.9 seconds is still inside the limit and the next
  // 0.1 reaches it exactly, which pins the timeout at five seconds.
  advanceSeconds(4.9);
  EXPECT_EQ(result.calls(), 0);
  advanceSeconds(0.1);
  ASSERT_EQ(result.failures, 1);
  EXPECT_TRUE(isSdkError(result.error, ZVSDKErrorCodeTimeout));
  EXPECT_FALSE(camera_->isNotifying(zvble_test::kResponse));
  advanceSeconds(10);
  EXPECT_EQ(result.calls(), 1);
}

// Eight seconds pass in total, more than the five-second limit, but never more than four without
// traffic. The request therefore stays alive only because the foreign notification restarted its
// timer.
TEST_F(BLECameraRequestOperationTest, AnotherRequestsNotificationRestartsTheTimerButIsNotTheAnswer) {
  OperationResult& result = newResult();
  writeNotify(command(0x10), result);
  waitForWrites(1);
  advanceSeconds(4);
  notify({0x03, 0x22, 0x00, 0x01});  // for command 0x22
  settle();
  advanceSeconds(4);
  EXPECT_EQ(result.calls(), 0);
  // This one carries the awaited id 0x10, so it completes the request with its single value byte.
  notify({0x03, 0x10, 0x00, 0x07});
  waitForCompletion(result);
  EXPECT_EQ(result.successes, 1);
  EXPECT_EQ(result.value, Value(Bytes{0x07}));
}

// The three scripted replies are meant for the three packets of the 40-byte parameter, in order.
// The failure of the second decides the result, and the success scripted for the third must not
// turn it into anything else.
TEST_F(BLECameraRequestOperationTest, FailedSecondPacketWriteIsTheError) {
  const auto writeError = zvble_test::bluetoothError(platform::kBluetoothErrorNotConnected);
  camera_->script(BLESimulatedOperation::Write, BLESimulatedReply::succeed());
  camera_->script(BLESimulatedOperation::Write, BLESimulatedReply::fail(writeError));
  camera_->script(BLESimulatedOperation::Write, BLESimulatedReply::succeed());
  OperationResult& result = newResult();
  writeNotify(command(0x10, {Bytes(40, 0x11)}), result);
  waitForCompletion(result);
  ASSERT_EQ(result.failures, 1);
  // At this level the Bluetooth error comes through with its own domain and code. Turning it into
  // an SDK error happens in the command sender.
  EXPECT_TRUE(result.error && result.error->is(platform::kBluetoothErrorDomain, platform::kBluetoothErrorNotConnected));
  advanceSeconds(10);
  EXPECT_EQ(result.calls(), 1);
}

// One row of the table: the notifications the camera sends after the write, and the SDK error code
// the request must fail with.
struct AnswerCase {
  const char* name;
  std::vector<Bytes> notifications;
  int64_t errorCode;
};

class BLECameraRequestOperationAnswers : public BLECameraTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BLECameraRequestOperationAnswers, FailTheRequest) {
  const AnswerCase& c = GetParam();
  // The responder captures its own copy of the list and returns it unchanged for every write.
  auto notifications = c.notifications;
  ble_test::respondToWrites(camera_, zvble_test::kCommand, zvble_test::kResponse,
                            [notifications](const Bytes&) { return notifications; });
  OperationResult& result = newResult();
  writeNotify(command(0x10), result);
  waitForCompletion(result);
  ASSERT_EQ(result.failures, 1);
  EXPECT_TRUE(isSdkError(result.error, c.errorCode)) << (result.error ? result.error->description() : "no error");
}

// In the three status rows the third byte decides: 2 means an invalid parameter, while 1 and the
// unknown value 9 both end as a network error. The short answer announces 5 bytes but carries 3.
// In the broken continuation, 0x20 0x1E announces 30 bytes, the packet brings 18, and the next
// value 0x05 lacks the 0x80 bit that marks a continuation. The names become test name suffixes, so
// they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, BLECameraRequestOperationAnswers,
    ::testing::Values(AnswerCase{"ErrorStatus", {{0x02, 0x10, 0x01}}, ZVSDKErrorCodeNetwork},
                      AnswerCase{"InvalidParameterStatus", {{0x02, 0x10, 0x02}}, ZVSDKErrorCodeInvalidParameter},
                      AnswerCase{"UnknownStatus", {{0x02, 0x10, 0x09}}, ZVSDKErrorCodeNetwork},
                      AnswerCase{"ShortOnePacketAnswer", {{0x05, 0x10, 0x00, 0x01}}, ZVSDKErrorCodeInvalidData},
                      AnswerCase{"BrokenContinuation",
                                 {{0x20, 0x1E, 0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {0x05}},
                                 ZVSDKErrorCodeInvalidData}),
    [](const auto& info) { return std::string(info.param.name); });

// The request is made by a function taking the fixture, because the table is built before any
// fixture exists and the peripheral is available only once the test runs.
struct UnusableCase {
  const char* name;
  std::function<ZVBLECameraRequestPtr(const BLECameraTest&)> request;
  int64_t errorCode;
};

class BLECameraRequestOperationUnusable : public BLECameraTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(BLECameraRequestOperationUnusable, CompletesOnceWithoutWriting) {
  const UnusableCase& c = GetParam();
  OperationResult& result = newResult();
  writeNotify(c.request(*this), result);
  waitForCompletion(result);
  // The refusal still arrives through the failure callback, so a caller needs no separate check
  // after handing in a request.
  ASSERT_EQ(result.failures, 1);
  EXPECT_TRUE(isSdkError(result.error, c.errorCode)) << (result.error ? result.error->description() : "no error");
  EXPECT_TRUE(written().empty());
  advanceSeconds(10);
  EXPECT_EQ(result.calls(), 1);
}

// Only the missing peripheral counts as an invalid state. A null request, a request that was never
// made mutable by a serializer and a request without a response characteristic are all invalid
// parameters.
INSTANTIATE_TEST_SUITE_P(
    Requests, BLECameraRequestOperationUnusable,
    ::testing::Values(
        UnusableCase{"NotBuilt", [](const BLECameraTest&) { return ZVBLECameraRequestPtr(); }, ZVSDKErrorCodeInvalidParameter},
        UnusableCase{"NotMutable",
                     [](const BLECameraTest& t) { return ZVBLECameraRequestPtr(std::make_shared<ZVBLECameraRequest>(t.commandTarget())); },
                     ZVSDKErrorCodeInvalidParameter},
        UnusableCase{"WithoutPeripheral",
                     [](const BLECameraTest&) {
                       ZVBLECameraRequest target(nullptr, {zvble_test::kCommand}, zvble_test::kResponse, zvble_test::kControlService);
                       return ZVBLECameraRequestPtr(ZVBLECameraCommandRequestSerializer().mutableRequestWithCameraRequest(target, 0, 1, 1, {}));
                     },
                     ZVSDKErrorCodeInvalidState},
        UnusableCase{"WithoutResponseCharacteristic",
                     [](const BLECameraTest& t) {
                       // The constructor without a response characteristic suits reads and plain
                       // writes. A write that waits for an answer would have nothing to observe.
                       ZVBLECameraRequest target(t.commandTarget().peripheral(), {zvble_test::kCommand}, zvble_test::kControlService);
                       return ZVBLECameraRequestPtr(ZVBLECameraCommandRequestSerializer().mutableRequestWithCameraRequest(target, 0, 1, 1, {}));
                     },
                     ZVSDKErrorCodeInvalidParameter}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BLECameraRequestOperationTest, CancelledWhileQueuedCompletesOnceWithCancelledAndNeverWrites) {
  OperationResult& first = newResult();
  OperationResult& second = newResult();
  writeNotify(command(0x10), first);
  auto queued = writeNotify(command(0x11), second);
  // The first request now holds the queue while it waits for its answer, so the second cannot have
  // started when it is cancelled.
  waitForWrites(1);
  queued->cancel();
  // The cancelled operation completes while the first one is still waiting, so cancellation is not
  // held up by the queue order.
  runUntil([&] { return second.calls() > 0; });
  ASSERT_EQ(second.failures, 1);
  EXPECT_TRUE(isSdkError(second.error, ZVSDKErrorCodeCancelled));

  notify({0x02, 0x10, 0x00});
  waitForCompletion(first);
  EXPECT_EQ(first.successes, 1);
  advanceSeconds(10);
  EXPECT_EQ(written().size(), 1u);
  EXPECT_EQ(second.calls(), 1);
}

// Once the write is out, cancelling does not complete the request. It stops listening to the
// answer but keeps its timer, so the caller hears back when the timer runs out, with a timeout and
// not a cancelled error.
TEST_F(BLECameraRequestOperationTest, CancelledWhileWaitingEndsWithTheTimeoutAndIgnoresTheLateAnswer) {
  OperationResult& result = newResult();
  auto operation = writeNotify(command(0x10), result);
  waitForWrites(1);
  operation->cancel();
  settle();
  EXPECT_EQ(result.calls(), 0);
  // A matching answer that would have been a success before the cancel.
  notify({0x02, 0x10, 0x00});
  settle();
  EXPECT_EQ(result.calls(), 0);
  advanceSeconds(5);
  ASSERT_EQ(result.failures, 1);
  EXPECT_TRUE(isSdkError(result.error, ZVSDKErrorCodeTimeout));
}

TEST_F(BLECameraRequestOperationTest, CancelAllBeforeAnyStartCompletesEveryOperationOnce) {
  // Suspending the queue guarantees that no operation starts before it is cancelled. It resumes
  // only afterwards, and all three must then complete without a write.
  manager_->operationQueue()->setSuspended(true);
  std::vector<OperationResult*> results{&newResult(), &newResult(), &newResult()};
  for (auto* result : results) writeNotify(command(0x10), *result);
  manager_->operationQueue()->cancelAllOperations();
  manager_->operationQueue()->setSuspended(false);
  runUntil([&] { return std::all_of(results.begin(), results.end(), [](const auto* r) { return r->calls() > 0; }); });
  for (const auto* result : results) {
    EXPECT_EQ(result->calls(), 1);
    EXPECT_TRUE(isSdkError(result->error, ZVSDKErrorCodeCancelled));
  }
  EXPECT_TRUE(written().empty());
}

TEST_F(BLECameraRequestOperationTest, ReadsOneCharacteristicAsTextAndSeveralAsADictionary) {
  OperationResult& one = newResult();
  OperationResult& several = newResult();
  manager_->READ(std::make_shared<ZVBLECameraRequest>(peripheral_, std::vector{zvble_test::kModel}, zvble_test::kInfoService),
                 onSuccess(one), onFailure(one));
  manager_->READ(std::make_shared<ZVBLECameraRequest>(peripheral_, std::vector{zvble_test::kModel, zvble_test::kSerial},
                                                      zvble_test::kInfoService),
                 onSuccess(several), onFailure(several));
  // Waiting for the second read is enough, since the first was queued earlier and has completed by
  // then.
  runUntil([&] { return several.calls() > 0; });
  // A request for one characteristic gives the bare text, while one for several gives a dictionary
  // keyed by UUID string. Callers have to expect a different shape depending on the number of
  // characteristics.
  EXPECT_EQ(one.value, Value("H11"));
  const Value expected = Value::dictionary({{Value(zvble_test::kModel.uuidString()), Value("H11")},
                                            {Value(zvble_test::kSerial.uuidString()), Value("C321")}});
  EXPECT_EQ(several.value, expected) << several.value.description();
}

TEST_F(BLECameraRequestOperationTest, PlainWriteCompletesOnTheAcknowledgementAndRefusesWhatCannotBeFramed) {
  OperationResult& written1 = newResult();
  OperationResult& refused = newResult();
  // No response characteristic is given: a plain write is done when the peripheral acknowledges
  // it.
  ZVBLECameraRequest target(peripheral_, {zvble_test::kCommand}, zvble_test::kControlService);
  ZVBLECameraCommandRequestSerializer serializer;
  manager_->WRITE(target, 0x05, {{0x01}}, serializer, onSuccess(written1), onFailure(written1));
  ZVBLECameraCommandRequestSerializer other;
  // A parameter is preceded by a single length byte, so 300 bytes cannot be expressed and nothing
  // of it is written.
  manager_->WRITE(target, 0x05, {Bytes(300, 0x01)}, other, onSuccess(refused), onFailure(refused));
  runUntil([&] { return refused.calls() > 0; });
  EXPECT_EQ(written1.successes, 1);
  EXPECT_TRUE(isSdkError(refused.error, ZVSDKErrorCodeInvalidParameter));
  EXPECT_EQ(written(), (std::vector<Bytes>{{0x03, 0x05, 0x01, 0x01}}));
}

TEST_F(BLECameraRequestOperationTest, RequestsOfOneQueueRunOneAfterTheOther) {
  // Byte 0 of the written value is the length and byte 1 the command id, so each request gets a
  // successful answer under its own id.
  ble_test::respondToWrites(camera_, zvble_test::kCommand, zvble_test::kResponse, [](const Bytes& value) {
    return std::vector<Bytes>{{0x02, value[1], 0x00}};
  });
  OperationResult& first = newResult();
  OperationResult& second = newResult();
  writeNotify(command(0x10), first);
  writeNotify(command(0x11), second);
  runUntil([&] { return second.calls() > 0; });
  EXPECT_EQ(first.successes, 1);
  EXPECT_EQ(second.successes, 1);
  // When the first completion ran, the second request had not been written yet.
  EXPECT_EQ(first.writesAtCompletion, 1u);
  // The count is cumulative: the second completion sees the first request's write as well as its
  // own.
  EXPECT_EQ(second.writesAtCompletion, 2u);
}

}  // namespace
}  // namespace bletest
