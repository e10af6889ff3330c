/*
 * Runs ZVAsyncOperation on a queue that executes one operation at a time, with a task whose end is
 * decided by the test. The operation passes its task a completion and counts as executing until
 * that completion is called or the operation is cancelled. Work may start on another thread, so
 * the tests wait for the task to be running before they act on it.
 */
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/dispatch/OperationQueue.h"

namespace {

// A task that ends when the test says so.
class ManualTask : public ZVAsyncTask {
 public:
  // Keeps the completion instead of calling it, which holds the operation in its executing state
  // until end() is called.
  void runWithCompletion(ZVAsyncTaskCompletion completion) override {
    std::lock_guard lock(mutex_);
    ++runs;
    completion_ = std::move(completion);
    cv_.notify_all();
  }
  void cancel() override { ++cancels; }
  // The time limit turns a task that never starts into a failed assertion instead of a hang. The
  // predicate also covers a task that started before the wait began.
  bool waitRunning() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return completion_ != nullptr; });
  }
  // The completion is taken out under the lock, so a second call finds nothing and does nothing.
  // It is called after the lock is released, because it runs the operation's own code, which could
  // otherwise meet a held mutex. shared_from_this needs the task to be owned by a shared_ptr.
  void end() {
    ZVAsyncTaskCompletion completion;
    {
      std::lock_guard lock(mutex_);
      completion = std::exchange(completion_, nullptr);
    }
    if (completion) completion(shared_from_this());
  }

  std::atomic<int> runs{0};
  std::atomic<int> cancels{0};

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  ZVAsyncTaskCompletion completion_;
};

class ZVAsyncOperationTest : public ::testing::Test {
 protected:
  // The limit of one is what keeps a second operation waiting behind the first, as the cancel
  // tests require.
  void SetUp() override { queue->setMaxConcurrentOperationCount(1); }
  std::shared_ptr<platform::OperationQueue> queue = platform::OperationQueue::create("test.async.operation");
};

}  // namespace

TEST_F(ZVAsyncOperationTest, RunsUntilItsTaskEnds) {
  auto task = std::make_shared<ManualTask>();
  auto operation = ZVAsyncOperation::create(task);
  EXPECT_TRUE(operation->isAsynchronous());
  queue->addOperation(operation);
  ASSERT_TRUE(task->waitRunning());
  EXPECT_TRUE(operation->isExecuting());
  EXPECT_FALSE(operation->isFinished());
  task->end();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(operation->isFinished());
  EXPECT_FALSE(operation->isExecuting());
}

TEST_F(ZVAsyncOperationTest, CancellingAnExecutingOperationFreesTheQueueAtOnce) {
  auto first = std::make_shared<ManualTask>();
  auto second = std::make_shared<ManualTask>();
  auto running = ZVAsyncOperation::create(first);
  queue->addOperation(running);
  queue->addOperation(ZVAsyncOperation::create(second));
  ASSERT_TRUE(first->waitRunning());
  running->cancel();
  // The operation is finished although its task still holds an uncalled completion.
  EXPECT_TRUE(running->isFinished());
  EXPECT_EQ(first->cancels.load(), 1);
  // The next one starts without waiting for the first task; the first task's late end is harmless.
  ASSERT_TRUE(second->waitRunning());
  first->end();
  second->end();
  queue->waitUntilAllOperationsAreFinished();
}

TEST_F(ZVAsyncOperationTest, AnOperationCancelledWhileWaitingNeverRunsItsTask) {
  auto blocker = std::make_shared<ManualTask>();
  auto waiting = std::make_shared<ManualTask>();
  queue->addOperation(ZVAsyncOperation::create(blocker));
  auto operation = ZVAsyncOperation::create(waiting);
  queue->addOperation(operation);
  ASSERT_TRUE(blocker->waitRunning());
  operation->cancel();
  // Cancelling reaches the task even though it has never been started.
  EXPECT_EQ(waiting->cancels.load(), 1);
  blocker->end();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(operation->isFinished());
  EXPECT_EQ(waiting->runs.load(), 0);
}
