// Event receivers on the query response characteristic of the simulated camera.

#include <gtest/gtest.h>

#include <deque>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraLiveStreamStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEEventReceiver.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkFirmwareUpdateStatus.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"

using platform::BLESimulatedOperation;
using platform::BLESimulatedReply;
using platform::Bytes;
using platform::Value;

namespace bletest {
namespace {

// Listens with ZVBLEEventReceiver on the query response characteristic while the test pushes raw
// values as the camera would. The receiver joins packets into messages, passes on those whose
// feature and response ids match, has the serializer decode them and reports each result to the
// completion block. Every callback adds one entry to both vectors, so an index names the same
// callback in each. A message that cannot be decoded costs one error event, whereas broken framing
// or refused notifications end the listening.
struct Events {
  std::vector<ZVBLECameraResponsePtr> responses;
  std::vector<platform::ErrorPtr> errors;  // one per callback, null for none
  // Counts the errors vector because it gets an entry for successes too, as a null pointer.
  size_t calls() const { return errors.size(); }
};

class BLEEventReceiverTest : public BLECameraTest {
 protected:
  // Kept by the fixture: a callback may still run while the test tears down.
  Events& newEvents() { return events_.emplace_back(); }
  // A deque keeps references to earlier entries valid when further ones are added, which the
  // recording blocks depend on.
  std::deque<Events> events_;

  // The two ids select which notifications become events, since different kinds share this
  // characteristic. The serializer may be null when no event is expected to be decoded.
  std::shared_ptr<ZVBLEEventReceiver> receiverFor(uint8_t featureId, uint8_t responseId, ZVBLEResponseSerializerPtr serializer) {
    return ZVBLEEventReceiver::create(peripheral_, zvble_test::kControlService, ZVBLECommandSender::queryResponseUUID(),
                                      ZVBLECameraResponseReceiver::create(featureId, responseId), std::move(serializer));
  }
  // An error callback brings no response object, so a null response is stored beside the error and
  // the two vectors stay aligned.
  static ZVBLEEventReceiver::CompletionBlock record(Events& events) {
    return [&events](const Value& event, const platform::ErrorPtr& error) {
      events.responses.push_back(event.objectAs<ZVBLECameraResponse>());
      events.errors.push_back(error);
    };
  }
  // Returns once notifications are switched on, so that values pushed afterwards find the receiver
  // subscribed. It does not suit a subscription that is expected to fail.
  void listen(const std::shared_ptr<ZVBLEEventReceiver>& receiver, Events& events) {
    receiver->listenForEventsWithCompletionBlock(record(events));
    runUntil([&] { return camera_->isNotifying(ZVBLECommandSender::queryResponseUUID()); });
  }
  void push(const std::vector<Bytes>& values) {
    for (const auto& value : values) camera_->notify(ZVBLECommandSender::queryResponseUUID(), value);
  }
  // Lets notifications reach the receiver's queue and its events the main queue.
  void settleEvents(const std::shared_ptr<ZVBLEEventReceiver>& receiver) {
    settle();
    receiver->isRunning();  // waits for the receiver's queue
    settle();
  }
};

// A live-stream notification: status 3 (streaming), bitrate 1000.
const Bytes kLiveStream = {0xF5, 0xF5, 0x08, 0x03, 0x20, 0xE8, 0x07};

TEST_F(BLEEventReceiverTest, NotificationSplitOverTwoPacketsIsOneEventAndOthersAreFiltered) {
  auto receiver = receiverFor(0xF5, 0xF5, std::make_shared<ZVBLECameraLiveStreamStatusResponseSerializer>());
  Events& events = newEvents();
  listen(receiver, events);
  // The 13-bit form spreads even this short payload over two values.
  Bytes first{0x20, static_cast<uint8_t>(kLiveStream.size()), 0xF5, 0xF5, 0x08, 0x03};
  Bytes second{0x80, 0x20, 0xE8, 0x07};
  // The preset notification has response id 0xF3 and not 0xF5, so it must produce no event even
  // though it is complete and comes first.
  push({{0x04, 0xF5, 0xF3, 0x08, 0x01}, first, second});  // a preset notification first
  runUntil([&] { return events.calls() > 0; });
  settleEvents(receiver);
  ASSERT_EQ(events.calls(), 1u);
  EXPECT_FALSE(events.errors[0]);
  ASSERT_TRUE(events.responses[0]);
  const Value* status = events.responses[0]->data().find(kZVCameraCustomStatus_LiveStreamStatus);
  ASSERT_TRUE(status);
  // The value 3 from the message is reported as 4, so the SDK's status numbers are not those sent
  // by the camera.
  EXPECT_EQ(*status, Value(uint64_t{4}));
  EXPECT_TRUE(receiver->isRunning());
}

TEST_F(BLEEventReceiverTest, EventsKeepComingInOrderWhileListening) {
  auto receiver = receiverFor(0xF5, 0xF7, std::make_shared<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>());
  Events& events = newEvents();
  listen(receiver, events);
  // Both are complete single packets with field 2 holding 10 and 20, which the loop below expects
  // as 10 * (i + 1).
  push({{0x04, 0xF5, 0xF7, 0x10, 0x0A}, {0x04, 0xF5, 0xF7, 0x10, 0x14}});
  runUntil([&] { return events.calls() == 2; });
  ASSERT_EQ(events.calls(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(events.responses[i]);
    auto update = events.responses[i]->data().objectAs<ZVNetworkFirmwareUpdateStatus>();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->percentage(), static_cast<int64_t>(10 * (i + 1)));
  }
  EXPECT_TRUE(receiver->isRunning());
}

// A receiver serves one listener at a time. The refusal goes only to the second block, as an
// invalid state error, and leaves the running subscription as it was.
TEST_F(BLEEventReceiverTest, SecondListenIsRefusedAndTheFirstGoesOn) {
  auto receiver = receiverFor(0xF5, 0xF7, std::make_shared<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>());
  Events& first = newEvents();
  Events& second = newEvents();
  listen(receiver, first);
  receiver->listenForEventsWithCompletionBlock(record(second));
  runUntil([&] { return second.calls() > 0; });
  ASSERT_EQ(second.calls(), 1u);
  EXPECT_TRUE(isSdkError(second.errors[0], ZVSDKErrorCodeInvalidState));
  push({{0x04, 0xF5, 0xF7, 0x10, 0x0A}});
  runUntil([&] { return first.calls() > 0; });
  settleEvents(receiver);
  EXPECT_EQ(first.calls(), 1u);
  EXPECT_EQ(second.calls(), 1u);
}

TEST_F(BLEEventReceiverTest, NothingAfterStopAndListeningAgainWorks) {
  auto receiver = receiverFor(0xF5, 0xF7, std::make_shared<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>());
  Events& before = newEvents();
  Events& after = newEvents();
  listen(receiver, before);
  // Half a notification, then stop: it must not be completed by the next listening's values.
  push({{0x20, 0x05, 0xF5, 0xF7, 0x10}});
  receiver->stopListeningForEvents();
  runUntil([&] { return !camera_->isNotifying(ZVBLECommandSender::queryResponseUUID()); });
  EXPECT_FALSE(receiver->isRunning());
  // A complete and matching message, sent while nobody listens. It must not reach the old block,
  // now or after listening starts again.
  push({{0x04, 0xF5, 0xF7, 0x10, 0x0A}});
  settleEvents(receiver);
  EXPECT_EQ(before.calls(), 0u);

  listen(receiver, after);
  // If the three old bytes had been kept, the continuation would make four of five, and the next
  // value would then break the framing. With a fresh start the stray continuation gives no event
  // and the second value decodes to 0x1E, which is 30.
  push({{0x80, 0x32}, {0x04, 0xF5, 0xF7, 0x10, 0x1E}});
  runUntil([&] { return after.calls() > 0; });
  settleEvents(receiver);
  ASSERT_EQ(after.calls(), 1u);
  auto update = after.responses[0]->data().objectAs<ZVNetworkFirmwareUpdateStatus>();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->percentage(), 30);
  EXPECT_EQ(before.calls(), 0u);
}

TEST_F(BLEEventReceiverTest, SerializerErrorIsReportedAndListeningGoesOn) {
  auto receiver = receiverFor(0xF5, 0xF7, std::make_shared<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>());
  Events& events = newEvents();
  listen(receiver, events);
  // The first message is framed correctly and its ids match, but it has no body, which the
  // serializer rejects. Packet boundaries are still known, so the next message decodes normally.
  push({{0x02, 0xF5, 0xF7}, {0x04, 0xF5, 0xF7, 0x10, 0x0A}});
  runUntil([&] { return events.calls() == 2; });
  ASSERT_EQ(events.calls(), 2u);
  EXPECT_TRUE(isSdkError(events.errors[0], ZVSDKErrorCodeInvalidData));
  EXPECT_FALSE(events.responses[0]);
  EXPECT_FALSE(events.errors[1]);
  EXPECT_TRUE(receiver->isRunning());
}

TEST_F(BLEEventReceiverTest, BadFramingEndsListening) {
  auto receiver = receiverFor(0xF5, 0xF7, std::make_shared<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>());
  Events& events = newEvents();
  listen(receiver, events);
  // The first packet leaves two of its five bytes open, and the next value lacks the continuation
  // bit. The receiver reports one error and stops, and the second value is not delivered as an
  // event of its own, although it would be valid alone.
  push({{0x20, 0x05, 0xF5, 0xF7, 0x10}, {0x04, 0xF5, 0xF7, 0x10, 0x0A}});
  runUntil([&] { return events.calls() > 0; });
  settleEvents(receiver);
  ASSERT_EQ(events.calls(), 1u);
  EXPECT_TRUE(isSdkError(events.errors[0], ZVSDKErrorCodeInvalidData));
  EXPECT_FALSE(receiver->isRunning());
}

TEST_F(BLEEventReceiverTest, RefusedNotificationsEndListeningWithThePeripheralsError) {
  camera_->script(BLESimulatedOperation::SetNotify,
                  BLESimulatedReply::fail(zvble_test::bluetoothError(platform::kBluetoothErrorUnknown)));
  auto receiver = receiverFor(0xF5, 0xF7, nullptr);
  Events& events = newEvents();
  // Called directly and not through listen(), which waits for notifications to be switched on, and
  // here the peripheral refuses that.
  receiver->listenForEventsWithCompletionBlock(record(events));
  runUntil([&] { return events.calls() > 0; });
  ASSERT_EQ(events.calls(), 1u);
  EXPECT_TRUE(events.errors[0]);
  EXPECT_FALSE(receiver->isRunning());
}

}  // namespace
}  // namespace bletest
