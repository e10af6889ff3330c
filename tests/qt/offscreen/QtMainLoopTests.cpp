// The main queue inside Qt's event loop: blocks from other threads run on the Qt thread, timers
// on the system clock fire on time, and a block that keeps queueing itself can't starve Qt.

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "QtTestSupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Timer.h"
#include "platform/ui/qt/QtMainLoop.h"

namespace {

using namespace std::chrono_literals;

class QtMainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::qtApplication();
    platform::Clock::setCurrent(nullptr);  // the system clock
    platform::DispatchQueue::drainMain();
  }
  void TearDown() override { platform::DispatchQueue::drainMain(); }

  // Runs Qt's loop until the test stops it; a hang fails instead of blocking the run.
  bool runLoop(platform::QtMainLoop& loop) {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      loop.stop();
    });
    guard.start(5000);
    loop.run();
    return !timedOut;
  }
};

TEST_F(QtMainLoopTest, BlocksQueuedFromOtherThreadsRunOnTheQtThreadInOrder) {
  platform::QtMainLoop loop;
  const auto qtThread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> sameThread{true};
  std::thread sender([&] {
    for (int i = 0; i < 3; ++i) {
      platform::DispatchQueue::main()->async([&, i] {
        sameThread = sameThread && std::this_thread::get_id() == qtThread && platform::DispatchQueue::isMainThread();
        order.push_back(i);
      });
    }
    // A sync() from another thread returns once the Qt thread ran it.
    int answer = 0;
    platform::DispatchQueue::main()->sync([&] { answer = 42; });
    EXPECT_EQ(answer, 42);
    platform::DispatchQueue::main()->async([&] { loop.stop(); });
  });
  EXPECT_TRUE(runLoop(loop));
  sender.join();
  EXPECT_TRUE(sameThread);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(QtMainLoopTest, ATimerOnTheSystemClockFiresOnTime) {
  platform::QtMainLoop loop;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firedAfter{};
  auto timer = platform::Timer::create(0.05, false, [&](platform::Timer&) {
    firedAfter = std::chrono::steady_clock::now() - start;
    loop.stop();
  });
  platform::RunLoop::main().addTimer(timer, platform::RunLoopMode::Default);
  EXPECT_TRUE(runLoop(loop));
  EXPECT_GE(firedAfter, 50ms);
  EXPECT_LT(firedAfter, 2s);  // a guard against a lost wake-up, not a speed target
}

TEST_F(QtMainLoopTest, ABlockThatQueuesItselfLeavesQtItsTurn) {
  platform::QtMainLoop loop;
  std::atomic<bool> keepGoing{true};
  size_t runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    if (keepGoing) platform::DispatchQueue::main()->async(again);
  };
  platform::DispatchQueue::main()->async(again);
  // Qt's own timer gets its turn between the batches, and ends the loop.
  QTimer::singleShot(20, [&] {
    keepGoing = false;
    loop.stop();
  });
  EXPECT_TRUE(runLoop(loop));
  platform::DispatchQueue::drainMain();  // the last turn, while `again` lives
  EXPECT_GT(runs, 1u);
}

TEST_F(QtMainLoopTest, BlocksQueuedBeforeTheLoopRunOnceItRuns) {
  bool ran = false;
  platform::DispatchQueue::main()->async([&] { ran = true; });
  platform::QtMainLoop loop;
  platform::DispatchQueue::main()->async([&] { loop.stop(); });
  EXPECT_TRUE(runLoop(loop));
  EXPECT_TRUE(ran);
}

}  // namespace
