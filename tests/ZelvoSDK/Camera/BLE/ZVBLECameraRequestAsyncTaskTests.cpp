// Multi-response request tasks on the simulated radio, alone and as operations of a queue.

#include <gtest/gtest.h>

#include <deque>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestAsyncTask.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufRequestSerializer.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"

using platform::Bytes;
using platform::Value;

namespace bletest {
namespace {

// What a task told its user and its operation.
struct TaskEvents {
  // Updates and failures are what the user's callbacks received; completions is what the operation
  // side heard. The tests compare the two because a cancelled task reports a failure but no
  // completion.
  std::vector<ZVBLECameraResponsePtr> updates;
  std::vector<platform::ErrorPtr> failures;
  int completions = 0;
};

class BLECameraRequestAsyncTaskTest : public BLECameraTest {
 protected:
  // Kept by the fixture: a callback may still run while the test tears down.
  TaskEvents& newEvents() { return taskEvents_.emplace_back(); }
  // A deque, since adding at its end leaves references to earlier elements valid. The queue test
  // holds two of them at once, and the callbacks keep theirs for longer still.
  std::deque<TaskEvents> taskEvents_;

  // A scan-like protobuf request, feature 0x02 action 0x03, answered under 0x83 and notified under 0x0B.
  std::shared_ptr<ZVBLECameraMutableRequest> scanRequest() const {
    return ZVBLECameraProtoBufRequestSerializer().mutableRequestWithCameraRequest(commandTarget(), 0x02, 0x03, 0x83, {{0x08, 0x01}});
  }

  std::shared_ptr<ZVBLECameraRequestAsyncTask> makeTask(ZVBLECameraRequestPtr request, TaskEvents& events,
                                                        std::vector<ZVBLEResponseReceiverPtr> receivers = {},
                                                        bool stopOnFirstUpdate = false) {
    // Without receivers of its own a test listens for the direct reply alone, feature 0x02 under
    // 0x83; notifications under 0x0B then reach nobody.
    if (receivers.empty()) receivers.push_back(ZVBLECameraResponseReceiver::create(0x02, 0x83));
    auto task = ZVBLECameraRequestAsyncTask::create(std::move(request), std::move(receivers));
    task->setUpdateBlock([&events, stopOnFirstUpdate](const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                                      const ZVBLECameraResponsePtr& response) {
      // Stops before recording, so a test can see that the response being delivered still counts
      // as one update.
      if (stopOnFirstUpdate) task->stop();
      events.updates.push_back(response);
    });
    task->setFailureBlock([&events](const std::shared_ptr<ZVBLECameraRequestAsyncTask>&, const platform::ErrorPtr& error) {
      events.failures.push_back(error);
    });
    return task;
  }

  static ZVAsyncTaskCompletion counting(TaskEvents& events) {
    return [&events](const std::shared_ptr<ZVAsyncTask>&) { ++events.completions; };
  }
};

// A response does not end such a task: only stop() brings the completion, and it brings no
// failure.
TEST_F(BLECameraRequestAsyncTaskTest, EveryResponseReachesTheUpdateCallbackUntilTheUserStops) {
  TaskEvents& events = newEvents();
  auto task = makeTask(scanRequest(), events);
  task->runWithCompletion(counting(events));
  // The request has to be on the air before answers are simulated.
  waitForWrites(1);
  // The first byte counts those after it: 3 for feature, identifier and one payload byte. What
  // remains as data is just n.
  for (uint8_t n = 1; n <= 3; ++n) notify({0x03, 0x02, 0x83, n});
  runUntil([&] { return events.updates.size() == 3; });
  ASSERT_EQ(events.updates.size(), 3u);
  for (uint8_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(events.updates[n - 1]->feature(), 0x02u);
    EXPECT_EQ(events.updates[n - 1]->data(), Value(Bytes{n}));
  }
  EXPECT_EQ(events.completions, 0);

  task->stop();
  settle();
  EXPECT_EQ(events.completions, 1);
  // Stopping also switches the notifications off on the camera's characteristic.
  EXPECT_FALSE(camera_->isNotifying(zvble_test::kResponse));
  // A late response and ten more seconds must change nothing: no fourth update, no time-out, no
  // second completion.
  notify({0x03, 0x02, 0x83, 0x04});
  advanceSeconds(10);
  EXPECT_EQ(events.updates.size(), 3u);
  EXPECT_TRUE(events.failures.empty());
  EXPECT_EQ(events.completions, 1);
}

// The response at 20 s restarts the 30 s. At 49.9 s in all, 29.9 s have passed since it and the
// task still lives; the last 0.1 s completes the 30 s and ends it.
TEST_F(BLECameraRequestAsyncTaskTest, OwnTimeoutCountsFromTheLastSignOfLife) {
  TaskEvents& events = newEvents();
  auto task = makeTask(scanRequest(), events);
  task->setTimeout(30);
  task->runWithCompletion(counting(events));
  waitForWrites(1);
  advanceSeconds(20);
  notify({0x03, 0x02, 0x83, 0x01});
  // Lets the response be handled before the clock moves on; otherwise the restart would not count
  // from 20 s.
  settle();
  advanceSeconds(29.9);
  EXPECT_TRUE(events.failures.empty());
  advanceSeconds(0.1);
  ASSERT_EQ(events.failures.size(), 1u);
  EXPECT_TRUE(isSdkError(events.failures[0], ZVSDKErrorCodeTimeout));
  // Unlike a cancellation, a time-out both reports its failure and completes the task.
  EXPECT_EQ(events.completions, 1);
  EXPECT_EQ(events.updates.size(), 1u);
}

TEST_F(BLECameraRequestAsyncTaskTest, EachReceiverKeepsItsOwnResponses) {
  TaskEvents& events = newEvents();
  auto reply = ZVBLECameraResponseReceiver::create(0x02, 0x83);
  auto notification = ZVBLECameraResponseReceiver::create(0x02, 0x0B);
  // Two receivers serve one task. Updates come in the order of arrival, not of the receivers, so
  // the notification under 0x0B is first.
  auto task = makeTask(scanRequest(), events, {reply, notification});
  task->runWithCompletion(counting(events));
  waitForWrites(1);
  notify({0x03, 0x02, 0x0B, 0x05});
  notify({0x03, 0x02, 0x77, 0x06});  // neither receiver's
  notify({0x03, 0x02, 0x83, 0x07});
  runUntil([&] { return events.updates.size() == 2; });
  ASSERT_EQ(events.updates.size(), 2u);
  EXPECT_EQ(events.updates[0]->identifier(), 0x0Bu);
  EXPECT_EQ(events.updates[1]->identifier(), 0x83u);
  // With responses still possible the task would run on, so it is ended here.
  task->stop();
}

// Cancelling is the one ending that makes no completion call: the user hears Cancelled once, and
// the response that follows is dropped.
TEST_F(BLECameraRequestAsyncTaskTest, CancelBeforeTheAnswerReportsCancelledOnceAndNeverCompletes) {
  TaskEvents& events = newEvents();
  auto task = makeTask(scanRequest(), events);
  task->runWithCompletion(counting(events));
  waitForWrites(1);
  task->cancel();
  settle();
  EXPECT_FALSE(camera_->isNotifying(zvble_test::kResponse));
  notify({0x03, 0x02, 0x83, 0x01});
  advanceSeconds(10);
  EXPECT_TRUE(events.updates.empty());
  ASSERT_EQ(events.failures.size(), 1u);
  EXPECT_TRUE(isSdkError(events.failures[0], ZVSDKErrorCodeCancelled));
  EXPECT_EQ(events.completions, 0);
}

TEST_F(BLECameraRequestAsyncTaskTest, StoppedInItsUpdateCallbackItHearsNoCancellation) {
  TaskEvents& events = newEvents();
  auto task = makeTask(scanRequest(), events, {}, /*stopOnFirstUpdate=*/true);
  task->runWithCompletion(counting(events));
  waitForWrites(1);
  notify({0x03, 0x02, 0x83, 0x01});
  runUntil([&] { return events.completions > 0; });
  // The task has already ended by its own stop, so this must not add a Cancelled failure or a
  // second completion.
  task->cancel();
  settle();
  EXPECT_EQ(events.updates.size(), 1u);
  EXPECT_TRUE(events.failures.empty());
  EXPECT_EQ(events.completions, 1);
}

// A plain request, not made by the serializer, cannot be run. The failure and the completion come
// without a single write, which is why there is no waitForWrites here.
TEST_F(BLECameraRequestAsyncTaskTest, RequestItCannotRunEndsAtOnceWithInvalidParameter) {
  TaskEvents& events = newEvents();
  auto task = makeTask(std::make_shared<ZVBLECameraRequest>(commandTarget()), events);
  task->runWithCompletion(counting(events));
  runUntil([&] { return events.completions > 0; });
  ASSERT_EQ(events.failures.size(), 1u);
  EXPECT_TRUE(isSdkError(events.failures[0], ZVSDKErrorCodeInvalidParameter));
  EXPECT_TRUE(written().empty());
}

TEST_F(BLECameraRequestAsyncTaskTest, SerializerErrorEndsTheTask) {
  TaskEvents& events = newEvents();
  // This answer has no feature byte, so the receiver is made with feature 0 and identifier 0x13.
  auto task = makeTask(scanRequest(), events, {ZVBLECameraResponseReceiver::create(0, 0x13)});
  task->setResponseSerializer(std::make_shared<ZVBLECameraResponseSerializer>());
  task->runWithCompletion(counting(events));
  waitForWrites(1);
  // Length 2, identifier 0x13, then a nonzero status, which the response serializer turns into a
  // Network error. That ends the task, where a good response would have left it running.
  notify({0x02, 0x13, 0x01});  // error status
  runUntil([&] { return events.completions > 0; });
  ASSERT_EQ(events.failures.size(), 1u);
  EXPECT_TRUE(isSdkError(events.failures[0], ZVSDKErrorCodeNetwork));
}

TEST_F(BLECameraRequestAsyncTaskTest, QueuedTaskCancelledBeforeItRanReportsCancelledOnce) {
  TaskEvents& first = newEvents();
  TaskEvents& second = newEvents();
  auto running = ZVAsyncOperation::create(makeTask(scanRequest(), first));
  auto queued = ZVAsyncOperation::create(makeTask(scanRequest(), second));
  manager_->operationQueue()->addOperation(running);
  manager_->operationQueue()->addOperation(queued);
  // One write means that the first task has started while the second still waits in the queue.
  waitForWrites(1);
  manager_->operationQueue()->cancelAllOperations();
  // Waits for both, since the task that never ran has to report its cancellation as well.
  runUntil([&] { return !first.failures.empty() && !second.failures.empty(); });
  ASSERT_EQ(first.failures.size(), 1u);
  ASSERT_EQ(second.failures.size(), 1u);
  EXPECT_TRUE(isSdkError(first.failures[0], ZVSDKErrorCodeCancelled));
  EXPECT_TRUE(isSdkError(second.failures[0], ZVSDKErrorCodeCancelled));
  advanceSeconds(10);
  // Still one write after ten seconds: the queued task did not start after all once the first made
  // room.
  EXPECT_EQ(written().size(), 1u);
  // Both operations have left the queue, although a cancelled task makes no completion call.
  EXPECT_EQ(manager_->operationQueue()->operationCount(), 0u);
}

}  // namespace
}  // namespace bletest
