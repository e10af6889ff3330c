#include "platform/dispatch/QueueCheck.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"

namespace platform {
namespace {

TEST(QueueCheckTest, PassesInsideTheQueuesBlocksAndOnTheMainThread) {
  auto queue = DispatchQueue::createSerial("com.zelvo.test.checked");
  auto other = DispatchQueue::createSerial("com.zelvo.test.other");
  bool ran = false;
  queue->sync([&] {
    ZV_DCHECK_ON(queue);
    // A sync() from the queue into another keeps the first one current.
    other->sync([&] {
      ZV_DCHECK_ON(other);
      ZV_DCHECK_ON(queue);
      ran = true;
    });
  });
  EXPECT_TRUE(ran);
  ZV_DCHECK_ON(DispatchQueue::main());

  std::atomic<bool> async{false};
  DispatchSemaphore done(0);
  queue->async([&] {
    ZV_DCHECK_ON(queue);
    async = true;
    done.signal();
  });
  done.wait();
  EXPECT_TRUE(async);
}

#if defined(ZELVO_DCHECK_QUEUES) && ZELVO_DCHECK_QUEUES

class QueueCheckDeathTest : public ::testing::Test {
 protected:
  // The worker pool has threads of its own: the child must start afresh.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(QueueCheckDeathTest, OffTheQueueStopsTheProcessNamingTheQueueAndTheMember) {
  auto queue = DispatchQueue::createSerial("com.zelvo.test.checked");
  EXPECT_DEATH(ZV_DCHECK_ON(queue), "TestBody must run on queue \"com.zelvo.test.checked\"");
  // On a different queue is no better than on none.
  auto other = DispatchQueue::createSerial("com.zelvo.test.other");
  auto onOther = [&] {
    DispatchSemaphore done(0);
    other->async([&] {
      ZV_DCHECK_ON(queue);
      done.signal();
    });
    done.wait();
  };
  EXPECT_DEATH(onOther(), "com.zelvo.test.checked");
  EXPECT_DEATH(ZV_DCHECK_ON(std::shared_ptr<DispatchQueue>()), "must run on queue \"\\(none\\)\"");
}

TEST_F(QueueCheckDeathTest, TheMainQueueIsNotCurrentOnAWorker) {
  // sync() would run the block here, on the main thread.
  auto worker = DispatchQueue::createSerial("com.zelvo.test.worker");
  auto offMain = [&] {
    DispatchSemaphore done(0);
    worker->async([&] {
      ZV_DCHECK_ON(DispatchQueue::main());
      done.signal();
    });
    done.wait();
  };
  EXPECT_DEATH(offMain(), "must run on queue \"com.zelvo.platform.main-thread\"");
}

#else

TEST(QueueCheckTest, CompiledOutItEvaluatesNothing) {
  int evaluations = 0;
  auto queue = [&] {
    ++evaluations;
    return DispatchQueue::createSerial("com.zelvo.test.unchecked");
  };
  ZV_DCHECK_ON(queue());
  EXPECT_EQ(evaluations, 0);
}

#endif

}  // namespace
}  // namespace platform
