/*
 * Raises real signals in the test process and checks that DispatchSignalSource turns them into
 * handler calls, refuses a signal another source holds, and gives the signal back when it is
 * cancelled or released. The handlers run while the test thread drives the main queue with
 * runMainUntil() or drainMain(), so they may change plain locals without a lock.
 */
#include "platform/dispatch/DispatchSignalSource.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace {

// SIGUSR1 and SIGUSR2 are ignored around each test, so a signal that reaches no source is harmless.
class DispatchSignalSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous1 = std::signal(SIGUSR1, SIG_IGN);
    previous2 = std::signal(SIGUSR2, SIG_IGN);
  }
  void TearDown() override {
    std::signal(SIGUSR1, previous1);
    std::signal(SIGUSR2, previous2);
    // Leaves no queued block behind for the next test to run.
    platform::DispatchQueue::drainMain();
  }
  void (*previous1)(int) = nullptr;
  void (*previous2)(int) = nullptr;
};

TEST_F(DispatchSignalSourceTest, SignalsArriveOnTheQueueInOrderAndCancelStopsThem) {
  std::vector<int> seen;
  auto source = platform::DispatchSignalSource::create({SIGUSR1, SIGUSR2}, platform::DispatchQueue::main(),
                                                       [&](int signal) { seen.push_back(signal); });
  ASSERT_TRUE(source);
  ASSERT_EQ(::raise(SIGUSR1), 0);
  // Waits for the first signal to be delivered before the second is raised, so the expected order
  // does not depend on how pending signals are picked up.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return seen.size() == 1; }));
  ASSERT_EQ(::raise(SIGUSR2), 0);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<int>{SIGUSR1, SIGUSR2}));

  source->cancel();
  // The handler it replaced (ignore) is back: the process lives, and nothing more is delivered.
  ASSERT_EQ(::raise(SIGUSR1), 0);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(seen.size(), 2u);
  // std::signal() returns the previous handler, so this reads what the cancel restored.
  EXPECT_EQ(std::signal(SIGUSR1, SIG_IGN), SIG_IGN);
}

TEST_F(DispatchSignalSourceTest, OneSourcePerSignalAndTheSignalIsFreeAgainOnceReleased) {
  int calls = 0;
  auto first = platform::DispatchSignalSource::create({SIGUSR1}, nullptr, [&](int) { ++calls; });
  ASSERT_TRUE(first);
  // The free signal is listed first, so a source that claims signals one by one already holds
  // SIGUSR2 when it meets the taken SIGUSR1.
  EXPECT_FALSE(platform::DispatchSignalSource::create({SIGUSR2, SIGUSR1}, nullptr, [](int) {}));
  // The refused source took nothing: SIGUSR2 is still free.
  auto other = platform::DispatchSignalSource::create({SIGUSR2}, nullptr, [](int) {});
  EXPECT_TRUE(other);
  other.reset();
  first.reset();
  // Adds 10 where the first handler adds 1: a total of 10 means that the new source alone was
  // called.
  auto second = platform::DispatchSignalSource::create({SIGUSR1}, nullptr, [&](int) { calls += 10; });
  ASSERT_TRUE(second);
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return calls == 10; }));
  EXPECT_FALSE(platform::DispatchSignalSource::create({0}, nullptr, [](int) {}));
}

TEST_F(DispatchSignalSourceTest, AHandlerMayCancelItsOwnSource) {
  int calls = 0;
  std::shared_ptr<platform::DispatchSignalSource> source;
  source = platform::DispatchSignalSource::create({SIGUSR1}, nullptr, [&](int) {
    ++calls;
    source->cancel();
  });
  ASSERT_TRUE(source);
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return calls == 1; }));
  // SetUp() had the signal ignored and the cancel brought that back, so this raise neither ends
  // the process nor reaches the handler.
  ASSERT_EQ(::raise(SIGUSR1), 0);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(calls, 1);
}

}  // namespace
