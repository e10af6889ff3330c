/*
 * Pins down the contract of a callback that must run exactly once. Calling it spends it, moving it
 * passes the duty to the new holder, and intoBlock turns it into a std::function with its
 * arguments bound. An empty callback carries no duty and may be called or dropped freely. In
 * builds with ZELVO_DCHECK_QUEUES on, a second call or an unrun drop ends the process with the
 * callback's label in the message; in other builds both pass silently.
 */
#include "platform/foundation/OnceCallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::OnceCallback;

TEST(OnceCallbackTest, RunsOnceWithItsArgumentsAndIsSpentAfter) {
  std::vector<std::string> calls;
  OnceCallback<void(int, const std::string&)> done([&](int code, const std::string& text) {
    calls.push_back(std::to_string(code) + " " + text);
  });
  ASSERT_TRUE(done);
  done(7, "seven");
  EXPECT_FALSE(done);
  EXPECT_EQ(calls, std::vector<std::string>{"7 seven"});
}

TEST(OnceCallbackTest, NoCompletionMayBeCalledAndDropped) {
  OnceCallback<void(int)> none;
  OnceCallback<void(int)> null(nullptr);
  // Wrapping an empty std::function counts as having no completion, so a caller's unset handler
  // can be passed straight on.
  OnceCallback<void(int)> emptyFunction(std::function<void(int)>{});
  EXPECT_FALSE(none);
  EXPECT_FALSE(null);
  EXPECT_FALSE(emptyFunction);
  none(1);
  null(2);
}

TEST(OnceCallbackTest, AMoveHandsOverTheDutyToRun) {
  int runs = 0;
  OnceCallback<void()> first([&] { ++runs; });
  OnceCallback<void()> second(std::move(first));
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  ASSERT_TRUE(second);
  OnceCallback<void()> third;
  third = std::move(second);
  third();
  EXPECT_EQ(runs, 1);
}

TEST(OnceCallbackTest, ABlockForAQueueRunsTheCallbackWithTheBoundArguments) {
  std::string seen;
  OnceCallback<void(const std::string&)> done([&](const std::string& text) { seen = text; });
  std::function<void()> block = std::move(done).intoBlock("bound");
  ASSERT_TRUE(block);
  EXPECT_FALSE(done);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  // std::function is copyable while the callback has a single run, so the copies must share it.
  // Clearing the original neither runs nor spends it as long as a copy is left.
  std::function<void()> copy = block;  // a queue may copy it
  block = nullptr;
  copy();
  EXPECT_EQ(seen, "bound");
  EXPECT_FALSE(OnceCallback<void(int)>().intoBlock(1)) << "no completion, no block";
}

#if defined(ZELVO_DCHECK_QUEUES) && ZELVO_DCHECK_QUEUES

class OnceCallbackDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for the dying child instead of carrying on
  // from a bare fork, which matters if other threads exist.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OnceCallbackDeathTest, ASecondCallStopsTheProcess) {
  auto twice = [] {
    OnceCallback<void(int)> done([](int) {}, "reply");
    done(1);
    done(2);
  };
  EXPECT_DEATH(twice(), "once callback \"reply\" called a second time");
  auto blockTwice = [] {
    std::function<void()> block = OnceCallback<void()>([] {}, "hop").intoBlock();
    block();
    block();
  };
  EXPECT_DEATH(blockTwice(), "once callback \"hop\" called a second time");
}

TEST_F(OnceCallbackDeathTest, DroppingOneUnrunStopsTheProcess) {
  auto dropped = [] { OnceCallback<void()> done([] {}, "answer"); };
  EXPECT_DEATH(dropped(), "once callback \"answer\" destroyed without having run");
  auto overwritten = [] {
    OnceCallback<void()> done([] {}, "first");
    // The assignment destroys the unrun "first" before taking over "second", so the process ends
    // here and done() isn't reached.
    done = OnceCallback<void()>([] {}, "second");
    done();
  };
  EXPECT_DEATH(overwritten(), "once callback \"first\" destroyed without having run");
  // The duty moves into the block: destroying its last copy unrun counts as dropping the callback.
  auto blockDropped = [] { std::function<void()> block = OnceCallback<void()>([] {}, "queued").intoBlock(); };
  EXPECT_DEATH(blockDropped(), "once callback \"queued\" destroyed without having run");
}

#else

TEST(OnceCallbackTest, OutsideTheCheckingBuildASecondCallAndADropAreSilent) {
  int runs = 0;
  {
    OnceCallback<void()> done([&] { ++runs; });
    done();
    done();
    OnceCallback<void()> dropped([&] { ++runs; });
  }
  // One run in all: the second done() does nothing, and the dropped callback isn't run on
  // destruction.
  EXPECT_EQ(runs, 1);
}

#endif

}  // namespace
