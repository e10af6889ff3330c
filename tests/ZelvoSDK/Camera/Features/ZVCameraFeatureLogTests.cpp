// The log feature's sequence: clear, prepare, wait for the camera's logs-ready status, list; the
// list only on a change to ready; a bounded wait; a replaced request that still completes.

#include <gtest/gtest.h>

#include <deque>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLog.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/URL.h"

namespace {

// Drives the log feature without a camera. The feature gets a sender, a reader for the ready flag
// and a check that accepts every command; the test plays the camera by answering the queued
// completions one at a time and by switching the flag.
class CameraFeatureLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual clock goes in before the feature is made, so that the wait for readiness follows
    // the test's advance() calls and not real time.
    clock = platform::ManualClock::install();
    feature = ZVCameraFeatureLog::create(
        [this](std::shared_ptr<ZVCommand> command, ZVCommandCompletionBlock completion) {
          // The command is noted but not answered here. Its completion waits in the queue until
          // the test calls answer(), which lets a test stop between any two steps of the sequence.
          sent.push_back(std::string(command->identifier()));
          pending.push_back(std::move(completion));
        },
        [this] { return ready; }, [](std::string_view) { return true; });
  }
  void TearDown() override {
    // Work still queued runs while the manual clock and the fixture's members exist; the system
    // clock comes back afterwards so that later tests do not inherit the manual one.
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(platform::Clock::system());
  }
  // Answers the oldest unanswered command. The assertion inside ends this helper but not the
  // calling test, so a test that goes on after a failed answer() can show further failures that
  // merely follow from it.
  void answer(platform::Value data = {}, platform::ErrorPtr error = nullptr) {
    ASSERT_FALSE(pending.empty());
    // Taken off the queue before it runs, since running it can send the next command, which pushes
    // a new completion onto the same queue.
    auto completion = std::move(pending.front());
    pending.pop_front();
    completion(ZVCommandResponse::commandResponseWithData(std::move(data), std::move(error)));
  }
  // The call count catches a request that completes twice or not at all. The optional keeps "no
  // list" apart from an empty list, which is a valid answer.
  struct Result {
    int calls = 0;
    std::optional<platform::Value::Array> urls;
    platform::ErrorPtr error;
  };
  // The result is held by reference and must outlive the request, including one that is still
  // waiting when the test ends.
  ZVCameraFeatureLog::Completion recorder(Result& result) {
    return [&result](std::optional<platform::Value::Array> urls, platform::ErrorPtr error) {
      ++result.calls;
      result.urls = std::move(urls);
      result.error = std::move(error);
    };
  }
  // The flag is changed before the feature is told, because the feature reads it back through the
  // callback given at creation.
  void setReady(bool value) {
    ready = value;
    feature->systemLogReadyChanged();
  }
  static std::string id(std::string_view identifier) { return std::string(identifier); }

  std::shared_ptr<platform::ManualClock> clock;
  bool ready = false;
  std::vector<std::string> sent;
  std::deque<ZVCommandCompletionBlock> pending;
  std::shared_ptr<ZVCameraFeatureLog> feature;
};

TEST_F(CameraFeatureLogTest, ClearsPreparesWaitsForReadyThenLists) {
  Result result;
  feature->requestLogURLsWithCompletion(recorder(result));
  // This answers the clear, which sends the prepare; the next answer completes the prepare, and
  // from there the feature waits for the ready flag with no command outstanding.
  answer();
  answer();
  EXPECT_EQ(sent, (std::vector<std::string>{id(kZVCameraCommand_SystemLogClear), id(kZVCameraCommand_SystemLogPrepare)}));
  setReady(false);  // no change: nothing sent
  EXPECT_EQ(sent.size(), 2u);
  setReady(true);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], id(kZVCameraCommand_SystemLogList));
  const auto url = *platform::URL::fromString("http://172.20.110.51:80/logs/1/a.log");
  // The list command's data is an array of URL objects. One goes in, and one must come out in the
  // completion.
  answer(platform::Value::Array{platform::Value::object(std::make_shared<const platform::URL>(url))});
  ASSERT_EQ(result.calls, 1);
  EXPECT_FALSE(result.error);
  ASSERT_TRUE(result.urls);
  EXPECT_EQ(result.urls->size(), 1u);
  setReady(true);  // stays ready: nothing sent
  EXPECT_EQ(sent.size(), 3u);
}

TEST_F(CameraFeatureLogTest, AFailedStepFinishesAtOnce) {
  Result result;
  feature->requestLogURLsWithCompletion(recorder(result));
  // The clear itself fails. The same error reaches the completion and the prepare is not sent, so
  // the count of sent commands stays at 1.
  answer({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::string("gone")));
  ASSERT_EQ(result.calls, 1);
  EXPECT_TRUE(result.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeNetwork));
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(CameraFeatureLogTest, ACameraThatNeverGetsReadyEndsTheRequestWithATimeout) {
  Result result;
  feature->requestLogURLsWithCompletion(recorder(result));
  answer();
  answer();
  // One second short of the limit nothing may happen; the further second reaches the limit exactly
  // and ends the request.
  clock->advance(platform::secondsToDuration(ZVCameraFeatureLog::kReadyTimeout - 1));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(result.calls, 0);
  clock->advance(platform::secondsToDuration(1));
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return result.calls == 1; }, std::chrono::seconds(5)));
  EXPECT_TRUE(result.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeTimeout));
}

TEST_F(CameraFeatureLogTest, ANewRequestReplacesThePendingOneWhichStillCompletes) {
  Result first;
  Result second;
  feature->requestLogURLsWithCompletion(recorder(first));
  // The second request cancels the first at once but cannot recall its clear, so two clears are
  // now waiting in the queue, the first request's ahead.
  feature->requestLogURLsWithCompletion(recorder(second));
  ASSERT_EQ(first.calls, 1);
  EXPECT_TRUE(first.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled));
  answer();  // the first request's clear: ignored
  EXPECT_EQ(sent.size(), 2u);
  // Answers the second request's own clear, which sends its prepare; the next answer completes
  // that prepare. The late answer before it must not have moved this sequence forward.
  answer();
  answer();
  setReady(true);
  answer(platform::Value::Array{});
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(second.error);
  EXPECT_EQ(first.calls, 1);
}

TEST_F(CameraFeatureLogTest, ReadyWithoutARequestListsAndReportsNothing) {
  // The change to ready sends the list command even though nobody asked; its answer then has no
  // completion to go to.
  setReady(true);
  EXPECT_EQ(sent, std::vector<std::string>{id(kZVCameraCommand_SystemLogList)});
  answer(platform::Value::Array{});
  Result cancelled;
  feature->requestLogURLsWithCompletion(recorder(cancelled));
  // Unlike a replaced request, a cancelled one gets no call at all. The second answer() below
  // needs another command waiting, so the sequence still moves past the clear after the cancel,
  // and just the report to the caller is dropped.
  feature->cancel();
  answer();
  answer();
  EXPECT_EQ(cancelled.calls, 0);
}

}  // namespace
