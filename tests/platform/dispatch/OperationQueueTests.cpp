/*
 * Checks how operations move through a queue: waiting, executing, finished or cancelled, and how
 * many run side by side. The fixture blocks a one-slot queue with an asynchronous operation, so
 * whatever is added behind it stays queued until the test calls complete(). Blocks write to a
 * shared event log and completion blocks bump atomic counters, which the tests compare after
 * waiting for the queue to drain. Where the blocked operation keeps the queue from draining, the
 * tests poll with eventually() instead.
 */
#include "platform/dispatch/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>

#include "DispatchTestSupport.h"

using dispatch_test::eventually;
using dispatch_test::EventLog;
using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;

namespace {

// Starts its work in main() and is done only when the test calls complete().
class PendingOperation final : public Operation {
 public:
  // The log is held by reference and must outlive the operation.
  PendingOperation(std::string name, EventLog& log) : log_(log) { setName(std::move(name)); }
  // Makes the return of main() leave the operation executing; it gives up its slot when finish()
  // is called.
  bool isAsynchronous() const override { return true; }
  void complete() {
    // Logged before finish(), because finishing frees the slot and the next operation could
    // otherwise log its main first.
    log_.add(name() + " finish");
    finish();
  }
  bool mainRan() const { return mainRan_.load(); }

 protected:
  void main() override {
    log_.add(name() + " main");
    // Set after the log entry, so a test that sees mainRan() return true also finds the "main"
    // event in the log.
    mainRan_ = true;
  }

 private:
  EventLog& log_;
  // Atomic because the test polls it while main() may be running on another thread.
  std::atomic<bool> mainRan_{false};
};

// The block copies the name but refers to the log, and the completion block keeps the raw counter
// pointer, so both must outlive the operation. Without a counter no completion block is set.
std::shared_ptr<BlockOperation> logging(const std::string& name, EventLog& log, std::atomic<int>* completions = nullptr) {
  auto op = std::make_shared<BlockOperation>([&log, name] { log.add(name + " main"); });
  if (completions) op->setCompletionBlock([completions] { ++*completions; });
  return op;
}

}  // namespace

// A queue of one slot, held by an asynchronous operation that has started and not finished.
class SerialOperationQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue->setMaxConcurrentOperationCount(1);
    first->setCompletionBlock([this] { ++firstCompletions; });
    queue->addOperation(first);
    // Waits until the slot is really taken. Without this a test could add or cancel its operations
    // before the first one had started.
    ASSERT_TRUE(eventually([&] { return first->mainRan(); }));
  }

  // Adds an operation that logs "<name> main" and counts its completions in `completions`.
  std::shared_ptr<BlockOperation> addBehind(const std::string& name) {
    auto op = logging(name, log, &completions);
    queue->addOperation(op);
    return op;
  }

  std::shared_ptr<OperationQueue> queue = OperationQueue::create("com.zelvo.test.ble-requests");
  EventLog log;
  std::shared_ptr<PendingOperation> first = std::make_shared<PendingOperation>("1", log);
  std::atomic<int> firstCompletions{0};
  std::atomic<int> completions{0};
};

TEST_F(SerialOperationQueueTest, StartsTheNextOperationOnlyAfterTheFirstFinished) {
  auto second = addBehind("2");
  EXPECT_FALSE(second->isExecuting() || second->isFinished());
  EXPECT_EQ(queue->operationCount(), 2u);

  // Up to here the second operation could not start. Completing the first frees the slot, which
  // gives the fixed order "1 main", "1 finish", "2 main".
  first->complete();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(log.events(), (std::vector<std::string>{"1 main", "1 finish", "2 main"}));
  EXPECT_TRUE(first->isFinished());
  EXPECT_FALSE(first->isExecuting());
  EXPECT_EQ(firstCompletions, 1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(SerialOperationQueueTest, CancelledQueuedOperationFinishesAtOnceWithoutRunning) {
  auto second = addBehind("2");
  second->cancel();
  // It does not wait for the running operation's slot.
  ASSERT_TRUE(eventually([&] { return completions == 1; }));
  EXPECT_TRUE(second->isFinished());
  EXPECT_FALSE(second->isExecuting());
  // The cancelled operation has already left the queue, although the slot is still held.
  EXPECT_EQ(queue->operations(), (std::vector<std::shared_ptr<Operation>>{first}));

  first->complete();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(log.events(), (std::vector<std::string>{"1 main", "1 finish"}));
  EXPECT_EQ(completions, 1);
}

TEST_F(SerialOperationQueueTest, CancelAllLeavesTheRunningOperationToDecideAndFinishesTheQueuedOnes) {
  for (const char* name : {"2", "3", "4"}) addBehind(name);
  // Cancelling marks the running operation but does not end it: it stays executing until
  // complete() is called. The three queued ones finish without running, which brings the counter
  // to 3.
  queue->cancelAllOperations();
  ASSERT_TRUE(eventually([&] { return completions == 3; }));
  EXPECT_TRUE(first->isCancelled());
  EXPECT_TRUE(first->isExecuting());

  first->complete();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(log.events(), (std::vector<std::string>{"1 main", "1 finish"}));
}

TEST_F(SerialOperationQueueTest, ReleasedQueueFinishesItsQueuedOperationsWithoutRunningThem) {
  auto second = addBehind("2");
  // Drops the fixture's reference to the queue while one operation is running and another is
  // waiting.
  queue.reset();
  ASSERT_TRUE(eventually([&] { return completions == 1; }));
  EXPECT_TRUE(second->isCancelled());
  EXPECT_TRUE(second->isFinished());

  first->complete();  // its queue is gone; finishing must still be safe
  // Read straight after complete(), with no queue left to wait on, so the completion block must
  // have run by the time finish() returned.
  EXPECT_EQ(firstCompletions, 1);
  EXPECT_EQ(log.events(), (std::vector<std::string>{"1 main", "1 finish"}));
}

TEST(OperationQueue, MaximumConcurrencyIsReachedAndNeverExceeded) {
  // Zero stands for no limit here.
  for (int limit : {1, 2, 3, 0}) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(limit);
    // With a limit, twice as many operations as slots; without (0), six that all run at once.
    const int together = limit < 1 ? 6 : limit;
    // A limit of 3 gives 6 operations, 3 of which must overlap; a limit of 0 gives 6 that must all
    // overlap.
    const int total = limit < 1 ? together : together * 2;
    std::atomic<int> inFlight{0}, peak{0}, firstArrived{0};
    for (int i = 0; i < total; ++i) {
      queue->addOperation([&, i] {
        int now = ++inFlight;
        // Raises the peak to now without losing a higher value stored by another thread. A failed
        // exchange reloads seen, and the loop ends once seen is at least now or the store
        // succeeds.
        for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        if (i < together) {
          // The first batch holds its slots until all of it is running side by side.
          ++firstArrived;
          eventually([&] { return firstArrived.load() >= together; });
        }
        --inFlight;
      });
    }
    queue->waitUntilAllOperationsAreFinished();
    // Equality checks both directions: a lower peak means slots were left unused, a higher one
    // means the limit was exceeded.
    EXPECT_EQ(peak.load(), together) << "limit " << limit;
  }
}

TEST(OperationQueue, SuspendedQueueStartsNothingUntilResumed) {
  auto queue = OperationQueue::create();
  // Suspended before anything is added, so the operation has no chance to start early.
  queue->setSuspended(true);
  EventLog log;
  auto op = logging("1", log);
  queue->addOperation(op);
  EXPECT_TRUE(queue->isSuspended());
  EXPECT_EQ(queue->operations(), (std::vector<std::shared_ptr<Operation>>{op}));
  EXPECT_FALSE(op->isExecuting() || op->isFinished());

  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(log.events(), (std::vector<std::string>{"1 main"}));
}

TEST(OperationQueue, OperationIsAcceptedOnce) {
  auto queue = OperationQueue::create();
  auto other = OperationQueue::create();
  std::atomic<int> runs{0};
  auto op = std::make_shared<BlockOperation>([&] { ++runs; });
  queue->addOperation(op);
  // The same operation is offered again to its own queue and then to another one. Both must refuse
  // it, whether or not it has run by then, so the block runs once.
  queue->addOperation(op);
  other->addOperation(op);
  queue->waitUntilAllOperationsAreFinished();
  other->addOperation(op);  // finished: refused as well
  other->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(other->operationCount(), 0u);
}

TEST(Operation, CancelledBeforeStartFinishesWithoutRunningMain) {
  EventLog log;
  std::atomic<int> completions{0};
  auto op = logging("1", log, &completions);
  op->cancel();
  // Started by hand, without a queue. A cancelled operation goes straight to finished, and the
  // second start() must not run the completion block again.
  op->start();
  op->start();
  EXPECT_TRUE(op->isFinished());
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(log.events().empty());
}
