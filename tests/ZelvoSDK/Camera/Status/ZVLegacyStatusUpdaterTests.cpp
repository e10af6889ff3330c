/*
 * Checks a status updater that polls one task at a time, using a clock moved by hand and a fake
 * network monitor. The counting command puts its handler into the updater's single slot when
 * registered and empties the slot when unregistered; the timer runs the handler, and failures end
 * up in the log. Snapshots bypass the slot and call the command directly. A lost link reaches the
 * delegate through the main queue, so tests drain the queues before they count.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVLegacyStatusUpdater.h"

#include <gtest/gtest.h>

#include <atomic>

#include "../HTTP/HTTPTestSupport.h"
#include "StatusTestDoubles.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"

namespace {

using namespace std::chrono_literals;

// Installs a poll task that counts its runs.
class CountingLegacyCommand final : public ZVStatusCommandBase {
 public:
  std::string_view identifier() const override { return kZVCameraCommand_Status; }
  void registerLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& updater) override {
    // The handler captures the command by plain pointer, so the command has to live as long as the
    // handler is installed. Unregistering clears the slot, and the fixture holds the command until
    // after disable().
    updater->setTaskHandler([this](const std::shared_ptr<ZVLegacyStatusUpdater>&, platform::Value* status,
                                   platform::ErrorPtr* error) {
      ++polls;
      if (failing) {
        *error = platform::Error::make("test", 7);
      } else {
        *status = platform::Value::dictionary({{"status", platform::Value::dictionary({{"k", 1}})}});
      }
    });
  }
  void unregisterLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& updater) override {
    updater->setTaskHandler(nullptr);
  }
  // Answers 2 where the poll task answers 1, so a test can tell which path produced a value. It
  // leaves polls alone, which therefore counts timer runs.
  bool executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&, platform::Value* status,
                                      platform::ErrorPtr*) override {
    *status = platform::Value::dictionary({{"status", platform::Value::dictionary({{"k", 2}})}});
    return true;
  }
  std::atomic<int> polls{0};
  std::atomic<bool> failing{false};
};

class Counter final : public ZVStatusUpdaterDelegate {
 public:
  void statusUpdaterDidDisconnect(const ZVStatusUpdaterPtr&) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    ++calls;
  }
  int calls = 0;
};

class ZVLegacyStatusUpdaterTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    // The handler makes no request of its own, so the sender's address is not contacted by the
    // polls; the updater needs the sender as its link.
    sender = ZVLegacyCommandSender::create(ZVHTTPCameraClient::create(), "127.0.0.1", 80, 8080);
    updater = ZVLegacyStatusUpdater::create(sender, monitor);
    updater->setDelegate(counter);
  }
  void TearDown() override {
    updater->disable();
    settle();
    HTTPTest::TearDown();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      // The barrier waits for blocks submitted earlier to the updater's queue. The round is
      // repeated because work on a later queue may submit to an earlier one.
      updater->queue()->syncBarrier([] {});
      updater->pollTimer().tickQueue()->sync([] {});
      updater->timerQueue()->sync([] {});
      platform::DispatchQueue::drainMain();
    }
  }
  void tick(platform::Clock::Duration delta) {
    clock->advance(delta);
    settle();
  }
  size_t countLogged(std::string_view text) {
    size_t count = 0;
    for (const auto& line : loggedLines()) count += line.find(text) != std::string::npos;
    return count;
  }

  std::shared_ptr<ZVLegacyCommandSender> sender;
  std::shared_ptr<status_test::FakeNetworkMonitor> monitor = std::make_shared<status_test::FakeNetworkMonitor>();
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  std::shared_ptr<CountingLegacyCommand> command = std::make_shared<CountingLegacyCommand>();
  std::shared_ptr<ZVLegacyStatusUpdater> updater;
};

TEST_F(ZVLegacyStatusUpdaterTest, PollsItsOneTaskAndLogsTheOutcome) {
  EXPECT_TRUE(updater->canRegisterStatusWithIdentifier(kZVCameraCommand_PresetStatus));
  EXPECT_FALSE(updater->canRegisterStatusWithIdentifier(kZVCameraCommand_LiveStreamStatus));
  updater->registerStatus(command);
  updater->registerStatus(command);
  settle();
  EXPECT_TRUE(updater->isRunning());
  // The monitor follows the registrations: it runs once a command is registered and has stopped
  // again after the last one is removed.
  EXPECT_TRUE(monitor->running);
  // Registered twice but listed once, so a single unregisterStatus() below is enough to stop
  // polling and clear the handler.
  EXPECT_EQ(updater->registeredStatusCommands().size(), 1u);
  tick(500ms);
  EXPECT_EQ(command->polls, 1);
  command->failing = true;
  tick(500ms);
  EXPECT_EQ(command->polls, 2);
  EXPECT_EQ(countLogged("Domain=test Code=7"), 1u);

  updater->unregisterStatus(command);
  settle();
  EXPECT_FALSE(updater->isRunning());
  EXPECT_FALSE(monitor->running);
  EXPECT_FALSE(updater->taskHandler());
}

TEST_F(ZVLegacyStatusUpdaterTest, IntervalRules) {
  updater->registerStatus(command);
  settle();
  // The two calls are turned down differently: the equal value is ignored silently, while the
  // negative one is logged. Both leave the period at 5e8.
  updater->setUpdateInterval(5e8);  // the current period: nothing happens
  updater->setUpdateInterval(-1);
  settle();
  EXPECT_EQ(countLogged("Invalid polling interval received: -1.000000"), 1u);
  EXPECT_EQ(updater->timeInterval(), 5e8);

  updater->setUpdateInterval(kZVPollingInterval_Low);
  settle();
  EXPECT_EQ(updater->timeInterval(), 6e9);
  // The new period counts in full: nothing at 5.9 s, and the first poll at exactly 6 s. The old
  // 500 ms timer would have fired many times by then.
  tick(5900ms);
  EXPECT_EQ(command->polls, 0);
  tick(100ms);
  EXPECT_EQ(command->polls, 1);
}

TEST_F(ZVLegacyStatusUpdaterTest, ALostLinkIsReportedOnceOnTheMainQueue) {
  updater->registerStatus(command);
  settle();
  monitor->change(true);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(updater->isEnabled());

  monitor->change(false);
  // Nothing is drained before these checks, so the updater must already be disabled and stopped
  // when the change call returns; only the delegate call is deferred.
  EXPECT_FALSE(updater->isEnabled());
  EXPECT_FALSE(updater->isRunning());
  EXPECT_FALSE(updater->canRegisterStatusWithIdentifier(kZVCameraCommand_Status));
  // Comes before the main queue is drained, so the first report may still be pending. The extra
  // drain after the wait gives a duplicate the chance to show.
  monitor->change(false);
  ASSERT_TRUE(waitMain([&] { return counter->calls == 1; }));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counter->calls, 1);
}

TEST_F(ZVLegacyStatusUpdaterTest, SnapshotsCompleteOnTheMainQueue) {
  // A plain bool is enough because the completion runs on the main queue, which this thread drains
  // in waitMain().
  bool done = false;
  updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value& status) {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    EXPECT_FALSE(error);
    EXPECT_EQ(status.find("status")->find("k")->toInt64(), 2);
    done = true;
  });
  ASSERT_TRUE(waitMain([&] { return done; }));
}

TEST_F(ZVLegacyStatusUpdaterTest, DisableDropsTheSenderAndEveryCommand) {
  updater->registerStatus(command);
  settle();
  updater->disable();
  settle();
  // Disabling gives up the sender as well as the commands, so the updater no longer has a link to
  // poll over.
  EXPECT_FALSE(updater->commandSender());
  EXPECT_FALSE(updater->isEnabled());
  EXPECT_TRUE(updater->registeredStatusCommands().empty());
  EXPECT_FALSE(updater->isRunning());
}

}  // namespace
