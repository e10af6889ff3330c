/*
 * Drives a polling status updater with a clock moved by hand and checks when polls run, how their
 * period changes and what ends the link. The scripted command installs a task under its
 * identifier; the updater's timer runs that task, and the period the camera asks for comes back in
 * the answer under "60". Fakes supply reachability and access point changes, and a recorder counts
 * the disconnect calls. Work hops between several queues, so tick() advances the clock and then
 * drains them before a test reads its counts.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "../HTTP/HTTPTestSupport.h"
#include "StatusTestDoubles.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/ZVCameraWiFiMonitor.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

using namespace std::chrono_literals;
using status_test::FakeNetworkMonitor;

// A status command whose poll task answers what the test scripts, counting its calls.
class ScriptedPollCommand final : public ZVStatusCommandBase, public std::enable_shared_from_this<ScriptedPollCommand> {
 public:
  explicit ScriptedPollCommand(std::string_view identifier) : identifier_(identifier) {}
  std::string_view identifier() const override { return identifier_; }

  void registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& updater) override {
    ++registrations;
    // The updater stores the handler, so the handler holds the command weakly and does not extend
    // its life. Once the command is gone, a poll leaves both status and error as they were.
    std::weak_ptr<ScriptedPollCommand> weak = shared_from_this();
    updater->setTaskHandler(
        [weak](const std::shared_ptr<ZVControlStatusUpdater>&, platform::Value* status, platform::ErrorPtr* error) {
          if (auto self = weak.lock()) self->answer(status, error);
        },
        identifier_);
  }
  void unregisterControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& updater) override {
    ++unregistrations;
    // The key is the one used at registration, so tasks that other commands installed on the same
    // updater stay in place.
    updater->removeTaskHandlerWithKey(identifier_);
  }
  bool executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&, platform::Value* status,
                                         platform::ErrorPtr* error) override {
    answer(status, error);
    // Success is read from the error slot after answer() has run, so callers must pass a valid
    // error pointer.
    return !*error;
  }

  // The next polls answer {"status": {"60": ms}}, or fail.
  void answerNextPoll(std::optional<double> milliseconds) {
    // The value is not used up by a poll: it is repeated until replaced. With nullopt the answer
    // still has a "status" dictionary, but without the "60" entry.
    std::lock_guard lock(mutex_);
    nextPoll_ = milliseconds;
  }
  void fail(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  // While held, a poll blocks until released.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

  std::atomic<int> polls{0};
  std::atomic<int> inPoll{0};
  std::atomic<int> maxInPoll{0};
  std::atomic<int> registrations{0};
  std::atomic<int> unregistrations{0};

 private:
  void answer(platform::Value* status, platform::ErrorPtr* error) {
    // Both counters rise before the wait, so a held poll is visible as inPoll == 1 and is already
    // counted in polls. maxInPoll would reach 2 if two polls were ever inside together.
    const int now = ++inPoll;
    maxInPoll.store(std::max(maxInPoll.load(), now));
    ++polls;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !held_; });
    // Read after the wait, so a change made while the poll was held applies to that poll as well.
    if (failing_) {
      *error = platform::Error::make("test", 42);
    } else {
      platform::Dictionary entries;
      if (nextPoll_) entries.set("60", *nextPoll_);
      *status = platform::Value::dictionary({{"status", platform::Value(entries)}});
    }
    --inPoll;
  }

  // A view, not a copy: the text passed to the constructor must outlive the command. The tests
  // pass the command identifier constants.
  std::string_view identifier_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<double> nextPoll_;
  bool failing_ = false;
  bool held_ = false;
};

// Starts with WiFi power 1 and the Linux core active, the state in which the access point counts
// as available. A test changes the fields and then posts the notification itself.
class FakeCamera final : public ZVCameraAccessPointState {
 public:
  int64_t wifiPowerStatus() const override { return wifiPower; }
  bool isLinuxActive() const override { return linuxActive; }
  std::atomic<int64_t> wifiPower{1};
  std::atomic<bool> linuxActive{true};
};

class DisconnectRecorder final : public ZVStatusUpdaterDelegate {
 public:
  void statusUpdaterDidDisconnect(const ZVStatusUpdaterPtr&) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    ++calls;
  }
  int calls = 0;
};

class ZVControlStatusUpdaterTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    // The scripted task answers the polls without any request, so the updater gets no HTTP client.
    updater = ZVControlStatusUpdater::statusUpdaterForEthernetWithHTTPClient(nullptr, "127.0.0.1", 80, monitor);
    updater->setDelegate(recorder);
  }
  void TearDown() override {
    // A poll still held by a test that stopped early would block the drain in settle(), so it is
    // released first. The updater is then disabled and drained before the base fixture is taken
    // down.
    command->release();
    updater->disable();
    settle();
    HTTPTest::TearDown();
  }

  // Lets registration and pending ticks finish.
  void settle() {
    // One pass waits just for what is already queued, while a block on one queue may submit to
    // another that was drained before it. Repeating the round lets such chains finish.
    for (int i = 0; i < 3; ++i) {
      updater->queue()->sync([] {});
      updater->pollTimer().tickQueue()->sync([] {});
      updater->timerQueue()->sync([] {});
      platform::DispatchQueue::drainMain();
    }
  }
  void tick(platform::Clock::Duration delta) {
    clock->advance(delta);
    settle();
  }
  void registerCommand() {
    updater->registerStatus(command);
    // Registration completes asynchronously, and a clock advanced before the timer runs would not
    // count towards its first period.
    ASSERT_TRUE(waitMain([&] { return updater->isRunning(); }));
  }
  // Counts matching lines, not matches: a line that contains the text twice counts once.
  size_t countLogged(std::string_view text) {
    size_t count = 0;
    for (const auto& line : loggedLines()) count += line.find(text) != std::string::npos;
    return count;
  }

  std::shared_ptr<FakeNetworkMonitor> monitor = std::make_shared<FakeNetworkMonitor>();
  std::shared_ptr<DisconnectRecorder> recorder = std::make_shared<DisconnectRecorder>();
  std::shared_ptr<ScriptedPollCommand> command = std::make_shared<ScriptedPollCommand>(kZVCameraCommand_Status);
  std::shared_ptr<ZVControlStatusUpdater> updater;
};

TEST_F(ZVControlStatusUpdaterTest, PollsEveryHalfSecondFromOnePeriodAfterTheStart) {
  EXPECT_TRUE(monitor->running);
  EXPECT_TRUE(updater->isEnabled());
  registerCommand();
  // The boundary is exact: nothing at 499 ms, the first poll at 500 ms, the second at 1000 ms.
  // Registering does not poll by itself.
  tick(499ms);
  EXPECT_EQ(command->polls, 0);
  tick(1ms);
  EXPECT_EQ(command->polls, 1);
  tick(500ms);
  EXPECT_EQ(command->polls, 2);
}

TEST_F(ZVControlStatusUpdaterTest, TheCameraAsksForItsNextPollOnce) {
  registerCommand();
  // The answer is in milliseconds and the interval in nanoseconds, so 1000 becomes 1e9. The first
  // poll still comes after the default 500 ms, since the new period is learned from its answer.
  command->answerNextPoll(1000);
  tick(500ms);
  EXPECT_EQ(updater->timeInterval(), 1e9);
  EXPECT_EQ(countLogged("Setting new polling interval: 1000000000.000000"), 1u);
  // The same value again changes nothing; the new period is in force.
  tick(500ms);
  // Just 500 ms of the new 1000 ms have passed, so the count stands still; the next step completes
  // the period. That second poll asks for 1000 again, and the log count below shows it was not set
  // anew.
  EXPECT_EQ(command->polls, 1);
  tick(500ms);
  EXPECT_EQ(command->polls, 2);
  EXPECT_EQ(countLogged("Setting new polling interval"), 1u);
}

TEST_F(ZVControlStatusUpdaterTest, AManualIntervalOverridesTheCameraUntilTheDefaultIsSetAgain) {
  registerCommand();
  updater->setUpdateInterval(kZVPollingInterval_Low);
  settle();
  EXPECT_EQ(updater->manualTimeInterval(), 6e9);
  EXPECT_EQ(updater->timeInterval(), 6e9);
  command->answerNextPoll(1000);
  // The manual period is 6 s, so one poll falls due. Its answer asks for 1000 ms, yet the interval
  // stays at 6e9 because a manual value is set.
  tick(6s);
  EXPECT_EQ(command->polls, 1);
  EXPECT_EQ(updater->timeInterval(), 6e9);  // "60" ignored

  // Exactly the default clears the manual period and re-arms the timer at half a second.
  updater->setUpdateInterval(5e8);
  settle();
  EXPECT_EQ(updater->manualTimeInterval(), 0);
  EXPECT_EQ(updater->timeInterval(), 5e8);
  tick(500ms);
  EXPECT_EQ(command->polls, 2);
  EXPECT_EQ(updater->timeInterval(), 1e9);  // the camera's own period counts again
}

TEST_F(ZVControlStatusUpdaterTest, ZeroAndNegativeIntervalsAreRefusedAndLogged) {
  registerCommand();
  updater->setUpdateInterval(0);
  settle();
  // A manual interval of 0 means that none is set, so the refused value leaves no trace and the
  // default 5e8 stays in force.
  EXPECT_EQ(updater->manualTimeInterval(), 0);
  EXPECT_EQ(updater->timeInterval(), 5e8);
  EXPECT_EQ(countLogged("Invalid polling interval received: 0.000000"), 1u);

  // The camera's value passes the same check as a manual one, after conversion: -5 ms times 1e6
  // gives the -5000000 in the log.
  command->answerNextPoll(-5);
  tick(500ms);
  EXPECT_EQ(updater->timeInterval(), 5e8);
  EXPECT_EQ(countLogged("Invalid polling interval received: -5000000.000000"), 1u);
}

TEST_F(ZVControlStatusUpdaterTest, TicksNeverOverlapWhileAPollBlocks) {
  registerCommand();
  command->hold();
  clock->advance(500ms);
  ASSERT_TRUE(waitMain([&] { return command->inPoll == 1; }));
  // With the first poll held, six more periods fall due. Just the tick queue is drained
  // afterwards, because settle() would also wait for work stuck behind the held poll.
  for (int i = 0; i < 6; ++i) clock->advance(500ms);
  updater->pollTimer().tickQueue()->sync([] {});  // every tick has come while the poll blocks
  command->release();
  settle();
  // Seven periods have elapsed, but there are two polls: the one that was held and a single one
  // for the six ticks missed meanwhile.
  EXPECT_EQ(command->maxInPoll, 1);
  // The ticks that fell due meanwhile made one late poll, not one each.
  EXPECT_EQ(command->polls, 2);
}

TEST_F(ZVControlStatusUpdaterTest, AFailedPollIsLoggedAndPollingGoesOn) {
  registerCommand();
  command->fail(true);
  tick(500ms);
  EXPECT_EQ(countLogged("Domain=test Code=42"), 1u);
  tick(500ms);
  EXPECT_EQ(command->polls, 2);
}

// A second poll task's outcome neither erases the first one's error nor hides its period.
TEST_F(ZVControlStatusUpdaterTest, EachTasksOutcomeIsExaminedOnItsOwn) {
  auto preset = std::make_shared<ScriptedPollCommand>(kZVCameraCommand_PresetStatus);
  registerCommand();
  updater->registerStatus(preset);
  settle();
  // Only this command asks for a period; the other task answers without "60". Its silence must not
  // hide the 2000 ms, whichever of the two runs last.
  command->answerNextPoll(2000);
  tick(500ms);
  EXPECT_EQ(updater->timeInterval(), 2e9);

  command->fail(true);
  // The period is now 2 s, so each task runs a second time. The failure of one is logged once
  // although the other succeeded in the same tick.
  tick(2s);
  EXPECT_EQ(countLogged("Domain=test Code=42"), 1u);
  EXPECT_EQ(preset->polls, 2);
  preset->release();
}

TEST_F(ZVControlStatusUpdaterTest, RegisteringTwiceInstallsOneTaskAndTheLastUnregisterStops) {
  updater->registerStatus(command);
  updater->registerStatus(command);
  settle();
  EXPECT_EQ(command->registrations, 1);
  EXPECT_EQ(updater->allTaskHandlers().size(), 1u);
  EXPECT_EQ(updater->registeredStatusCommands().size(), 1u);
  EXPECT_TRUE(updater->isRunning());

  updater->unregisterStatus(command);
  ASSERT_TRUE(waitMain([&] { return !updater->isRunning(); }));
  EXPECT_EQ(command->unregistrations, 1);
  EXPECT_TRUE(updater->allTaskHandlers().empty());
  // Two default periods pass without a poll, which shows that the timer has really stopped and not
  // just that the task list is empty.
  tick(1s);
  EXPECT_EQ(command->polls, 0);
}

TEST_F(ZVControlStatusUpdaterTest, AReachabilityLossEndsTheLinkOnce) {
  registerCommand();
  monitor->change(true);  // still reachable: the link stays
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(updater->isEnabled());
  EXPECT_EQ(recorder->calls, 0);

  monitor->change(false);
  // These checks follow without draining a queue, so the address, the port and the monitor must be
  // given up within the change call itself. Stopping the timer and telling the delegate happen
  // later, hence the wait below.
  EXPECT_FALSE(updater->ipAddress());
  EXPECT_FALSE(updater->port());
  EXPECT_FALSE(updater->isEnabled());
  EXPECT_FALSE(monitor->running);
  ASSERT_TRUE(waitMain([&] { return !updater->isRunning() && recorder->calls == 1; }));

  // A repeated loss finds the link already gone, so the delegate is not told again.
  monitor->change(false);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(recorder->calls, 1);
  EXPECT_FALSE(updater->canRegisterStatusWithIdentifier(kZVCameraCommand_Status));
}

TEST_F(ZVControlStatusUpdaterTest, AWiFiMonitorStillJoinedIsIgnored) {
  auto wifiMonitor = std::make_shared<FakeNetworkMonitor>();
  // A loss report is disregarded while the monitor still names a network. Once the SSID is
  // cleared, the same report ends the link.
  wifiMonitor->setSSID("SIMCAM");
  auto wifi = ZVControlStatusUpdater::statusUpdaterForWiFiWithHTTPClient(nullptr, "127.0.0.1", 80, wifiMonitor);
  wifi->setDelegate(recorder);
  wifiMonitor->change(false);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(wifi->isEnabled());
  wifiMonitor->setSSID(std::nullopt);
  wifiMonitor->change(false);
  ASSERT_TRUE(waitMain([&] { return recorder->calls == 1; }));
  EXPECT_FALSE(wifi->isEnabled());
}

TEST_F(ZVControlStatusUpdaterTest, WiFiFollowsTheAccessPointOfItsOwnCameraOnly) {
  auto wifi = ZVControlStatusUpdater::statusUpdaterForWiFiWithHTTPClient(nullptr, "127.0.0.1", 80);
  EXPECT_TRUE(wifi->isAPAvailable());
  // Without an address the access point is not available, even though no camera has reported
  // anything.
  EXPECT_FALSE(ZVControlStatusUpdater::statusUpdaterForWiFiWithHTTPClient(nullptr, std::nullopt, 80)->isAPAvailable());
  auto camera = std::make_shared<FakeCamera>();
  auto other = std::make_shared<FakeCamera>();
  wifi->setCamera(camera);
  wifi->registerStatus(command);
  ASSERT_TRUE(waitMain([&] { return wifi->isRunning(); }));

  // Posts a status change in the name of a given camera. The notification carries the changed key
  // but not its new value, so the fake's field must be set before posting.
  auto post = [](const std::shared_ptr<FakeCamera>& from, std::string_view key) {
    platform::NotificationCenter::defaultCenter().post(
        std::string(kZVCameraStatusChangedNotification), from,
        platform::Value::dictionary({{kZVKeyValueChangeNewKey, platform::Value::array({key})}}));
  };
  // The sender is the wrong camera, so its switched-off WiFi has no effect on this updater.
  other->wifiPower = 0;
  post(other, kZVCameraStatus_WirelessApState);
  EXPECT_TRUE(wifi->isEnabled());

  camera->wifiPower = 0;
  post(camera, kZVCameraStatus_WirelessApState);
  EXPECT_FALSE(wifi->isEnabled());
  EXPECT_FALSE(wifi->canRegisterStatusWithIdentifier(kZVCameraCommand_Status));
  EXPECT_EQ(countLogged("WiFi AP state change detected. WiFi status updater is disabled"), 1u);
  EXPECT_TRUE(wifi->isRunning());  // polling of what is registered goes on

  // WiFi power is still 0 here; for this key the active Linux core is enough to enable the updater
  // again.
  post(camera, kZVCameraStatus_SystemLinuxCoreActive);
  EXPECT_TRUE(wifi->isEnabled());
  EXPECT_EQ(countLogged("Linux Core active change detected. WiFi status updater is enabled"), 1u);
  // TearDown() disables the fixture's own updater, not this local one, so the test stops it here
  // and waits for the timer.
  wifi->disable();
  ASSERT_TRUE(waitMain([&] { return !wifi->isRunning(); }));
}

TEST_F(ZVControlStatusUpdaterTest, DisableClearsTheLinkAndUnregistersEverything) {
  registerCommand();
  updater->disable();
  EXPECT_FALSE(updater->isEnabled());
  ASSERT_TRUE(waitMain([&] { return !updater->isRunning(); }));
  EXPECT_EQ(command->unregistrations, 1);
  EXPECT_TRUE(updater->registeredStatusCommands().empty());
  // A disabled updater has no link left to lose.
  updater->disconnectAndNotify();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(recorder->calls, 0);
}

TEST_F(ZVControlStatusUpdaterTest, SnapshotsRunTheCommandOnTheTimerQueue) {
  command->answerNextPoll(700);
  std::atomic<bool> done{false};
  platform::Value result;
  // The command was not registered, so a snapshot does not depend on registration. The completion
  // runs on the timer queue, not the main one, which is why done is atomic and result is read
  // after settle().
  updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value& status) {
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(updater->timerQueue()->isCurrent());
    result = status;
    done = true;
  });
  updater->requestSnapshot(command, nullptr);
  settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(result.find("status")->find("60")->toDouble(), 700);
  // Both requests ran the command, so a null completion is accepted and does not cancel the
  // execution.
  EXPECT_EQ(command->polls, 2);
}

}  // namespace
