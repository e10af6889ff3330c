// The BLE status updater and the Bluetooth-classic status commands on the simulated camera.

#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVConnectBTCStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVPairBTCStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterConfig.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterDelegate.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"

using platform::Bytes;

namespace bletest {
namespace {

// Records what its BLE updater asks of it; a snapshot can be held until released.
class RecordingBLECommand final : public ZVStatusCommandBase {
 public:
  std::string_view identifier() const override { return kZVCameraCommand_Status; }
  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) override { log("register"); }
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) override { log("unregister"); }
  // The counter goes up before the lock is taken, so a snapshot blocked by hold() already shows as
  // running == 1. maxRunning keeps the highest count seen: if a second snapshot entered while the
  // first was held, it would reach 2.
  bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&, platform::Value* status,
                                   platform::ErrorPtr*) override {
    const int now = ++running;
    maxRunning.store(std::max(maxRunning.load(), now));
    std::unique_lock lock(mutex_);
    // The predicate is tested under mutex_ before sleeping, so a command that is not held passes
    // straight through, and a spurious wakeup goes back to waiting. The wait gives up the mutex,
    // which lets release() take it.
    changed_.wait(lock, [&] { return !held_; });
    --running;
    *status = platform::Value::dictionary({{"status", platform::Value::dictionary({{"1", 1}})}});
    return true;
  }
  // Hands over the log and leaves it empty, so a later call reports just what happened since the
  // previous one. The reconnection test relies on this to compare exact sequences.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Atomic because a test reads them from its own thread while a held command is blocked on
  // another one.
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};

 private:
  void log(const char* what) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(what);
  }
  // Guards events_ and held_; the two run counters stay outside it.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  bool held_ = false;
};

class DisconnectCounter final : public ZVStatusUpdaterDelegate {
 public:
  // The count is a plain int, which is enough as long as the callback runs on the main thread; the
  // expectation checks exactly that.
  void statusUpdaterDidDisconnect(const ZVStatusUpdaterPtr&) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    ++calls;
  }
  int calls = 0;
};

class BLEStatusUpdaterTest : public BLECameraTest {
 protected:
  // The base fixture is set up first because the updater is built on its peripheral_.
  void SetUp() override {
    BLECameraTest::SetUp();
    updater = ZVBLEStatusUpdater::create(peripheral_);
    updater->setDelegate(counter);
  }
  // Registration blocks have run and what they started on the link has settled.
  void settleUpdater() {
    settle();
    // A barrier block starts once the blocks submitted before it have finished, so an empty one is
    // enough to wait for pending registrations. The settle() after it covers work those blocks set
    // off in turn.
    updater->statusCommandsQueue()->syncBarrier([] {});
    settle();
  }

  std::shared_ptr<ZVBLEStatusUpdater> updater;
  std::shared_ptr<DisconnectCounter> counter = std::make_shared<DisconnectCounter>();
};

TEST_F(BLEStatusUpdaterTest, CarriesEveryStatusCommandWhileItHasAPeripheral) {
  EXPECT_EQ(updater->networkType(), ZVNetworkTypeBLE);
  for (auto id : ZVStatusUpdaterConfig::supportedBLEStatusCommands()) {
    EXPECT_TRUE(updater->canRegisterStatusWithIdentifier(id)) << id;
  }
  // The identifier is refused although the peripheral is there, so the answer depends on the
  // supported list too. The next check turns this round: a supported identifier is refused when
  // the updater has no peripheral.
  EXPECT_FALSE(updater->canRegisterStatusWithIdentifier(kZVCameraCommand_PowerId));
  EXPECT_FALSE(ZVBLEStatusUpdater::create(nullptr)->canRegisterStatusWithIdentifier(kZVCameraCommand_Status));
}

TEST_F(BLEStatusUpdaterTest, OnlyALinkLostWithAnErrorReachesTheDelegate) {
  auto command = std::make_shared<RecordingBLECommand>();
  updater->registerStatus(command);
  settleUpdater();
  // An error passed to disconnect() stands for a lost link. The wait ends at the first delegate
  // call, and the equality check after it would then expose a second one that had already come.
  camera_->disconnect(zvble_test::bluetoothError(7));
  runUntil([&] { return counter->calls > 0; });
  EXPECT_EQ(counter->calls, 1);
  // The list is kept: the manager decides what moves.
  EXPECT_EQ(updater->registeredStatusCommands().size(), 1u);

  peripheral_->connectWithCompletionBlock([](platform::ErrorPtr) {});
  settleUpdater();
  // Without this the rest could pass for the wrong reason: a link that never came back would also
  // leave the camera disconnected and the count at 1.
  ASSERT_TRUE(camera_->isConnected());
  peripheral_->disconnectWithCompletionBlock([](platform::ErrorPtr) {});  // the host asks
  settle();
  EXPECT_FALSE(camera_->isConnected());
  EXPECT_EQ(counter->calls, 1);
}

TEST_F(BLEStatusUpdaterTest, AReconnectionReattachesEveryListedCommand) {
  auto first = std::make_shared<RecordingBLECommand>();
  auto second = std::make_shared<RecordingBLECommand>();
  updater->registerStatus(first);
  updater->registerStatus(second);
  updater->registerStatus(first);  // listed once
  settleUpdater();
  // take() also clears the log here, so the comparisons after the reconnection see nothing of the
  // first registration. One single entry for first shows that its second registerStatus() did not
  // attach it again.
  EXPECT_EQ(first->take(), std::vector<std::string>{"register"});
  EXPECT_EQ(second->take(), std::vector<std::string>{"register"});

  camera_->disconnect(zvble_test::bluetoothError(7));
  settle();
  peripheral_->connectWithCompletionBlock([](platform::ErrorPtr) {});
  settleUpdater();
  // The order matters: the old attachment is given up before the new one is made. The log is read
  // after both the loss and the reconnection, so the test does not fix which of them triggers the
  // unregister.
  EXPECT_EQ(first->take(), (std::vector<std::string>{"unregister", "register"}));
  EXPECT_EQ(second->take(), (std::vector<std::string>{"unregister", "register"}));
  EXPECT_EQ(updater->registeredStatusCommands().size(), 2u);

  updater->unregisterStatus(first);
  settleUpdater();
  EXPECT_EQ(first->take(), std::vector<std::string>{"unregister"});
  EXPECT_EQ(updater->registeredStatusCommands().size(), 1u);
}

TEST_F(BLEStatusUpdaterTest, SnapshotsRunOneAfterTheOtherAndCompleteOnTheMainQueue) {
  auto command = std::make_shared<RecordingBLECommand>();
  // Holding the command before the requests are made keeps the first snapshot inside the command,
  // which gives the second a real chance to overlap if the updater allowed it.
  command->hold();
  int completions = 0;
  for (int i = 0; i < 2; ++i) {
    updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value& status) {
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      EXPECT_FALSE(error);
      EXPECT_EQ(status.find("status")->find("1")->toInt64(), 1);
      ++completions;
    });
  }
  runUntil([&] { return command->running == 1; });
  command->release();
  runUntil([&] { return completions == 2; });
  EXPECT_EQ(command->maxRunning, 1);
}

TEST_F(BLEStatusUpdaterTest, DisableDisconnectsThePeripheralAndWaitsForIt) {
  updater->registerStatus(std::make_shared<RecordingBLECommand>());
  settleUpdater();
  std::atomic<bool> done{false};
  // disable() waits for the disconnection, so it runs on a thread of its own while the test thread
  // stays in runUntil(). done is set after disable() returns, which means the checks after the
  // join see the finished state.
  std::thread deactivating([&] {
    updater->disable();
    done = true;
  });
  runUntil([&] { return done.load(); });
  deactivating.join();
  EXPECT_FALSE(camera_->isConnected());
  EXPECT_FALSE(updater->isDisconnecting());
  EXPECT_EQ(counter->calls, 0);  // asked for: no link loss
  EXPECT_EQ(updater->registeredStatusCommands().size(), 1u);
}

// --- Bluetooth-classic status commands

Bytes btcNotification(uint8_t action, uint8_t status) { return {0x03, action, 0x08, status}; }

// Adds a camera-side push of network management responses to the updater fixture. In the payloads
// the second byte selects the kind of outcome, 0x06 for pairing and 0x08 for connection, and the
// last byte is its status. Each command has to pick out its own kind from the shared response
// characteristic.
class BTCStatusCommandTest : public BLEStatusUpdaterTest {
 protected:
  // Filled through a reference held by the completion block, so it has to outlive the deliveries
  // to the command; the tests declare it before the command for that reason.
  struct Outcomes {
    std::vector<platform::ErrorPtr> errors;
  };
  template <class Command>
  std::shared_ptr<Command> listening(Outcomes& outcomes) {
    auto command = Command::create();
    // The block captures a raw pointer because the command stores the block: a shared pointer
    // would make the command own itself and never be freed.
    command->setCompletionBlock(
        [&outcomes, raw = command.get()](const std::shared_ptr<ZVBTCStatusCommandBase>& self, const platform::ErrorPtr& error) {
          EXPECT_EQ(self.get(), raw);
          outcomes.errors.push_back(error);
        });
    updater->registerStatus(command);
    settleUpdater();
    // Registration finishes before the subscription is necessarily in place on the camera. Waiting
    // for it here keeps a push() made right after listening() from being sent to nobody.
    runUntil([&] { return camera_->isNotifying(ZVBLECommandSender::networkManagementResponseUUID()); });
    return command;
  }
  void push(const Bytes& payload) {
    for (const auto& packet : framed(payload)) {
      camera_->notify(ZVBLECommandSender::networkManagementResponseUUID(), packet);
    }
  }
  // Used before an exact count is checked. The runUntil() ahead of it returns as soon as the
  // expected number is reached, and this gives a surplus outcome time to show up. The receiver may
  // be null, hence the test.
  void settleEvents(const std::shared_ptr<ZVBTCStatusCommandBase>& command) {
    settle();
    if (auto receiver = command->eventReceiver()) receiver->isRunning();
    settle();
  }
  // The ASSERT lines leave this helper, not the calling test; they keep a null error or a missing
  // message from being dereferenced.
  static void expectError(const platform::ErrorPtr& error, int64_t code, const char* message) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ZVSDKError::errorDomain());
    EXPECT_EQ(error->code(), code);
    const platform::Value* text = error->userInfo().find(kZVSDKErrorDeveloperMessageKey);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), message);
  }
};

TEST_F(BTCStatusCommandTest, PairOutcomesAreMappedAndListeningGoesOn) {
  Outcomes outcomes;
  auto command = listening<ZVPairBTCStatusCommand>(outcomes);
  EXPECT_EQ(command->identifier(), kZVCameraCommand_WirelessPairBtcStatus);
  // Five notifications give four outcomes. Status 2 becomes error 3, status 3 becomes 6, the
  // unknown 9 becomes 9, and status 1 means success with a null error; the 0x08 notification in
  // between adds nothing.
  push(btcNotification(0x06, 2));
  push(btcNotification(0x08, 1));  // a connection outcome: not this command's
  push(btcNotification(0x06, 3));
  push(btcNotification(0x06, 9));  // outside the enumeration
  push(btcNotification(0x06, 1));
  runUntil([&] { return outcomes.errors.size() >= 4; });
  settleEvents(command);
  ASSERT_EQ(outcomes.errors.size(), 4u);
  expectError(outcomes.errors[0], 3, "Pairing timed out.");
  expectError(outcomes.errors[1], 6, "Pairing cancelled.");
  expectError(outcomes.errors[2], 9, "Invalid protobuf");
  EXPECT_FALSE(outcomes.errors[3]);
  // Neither the three errors nor the success ended the listening: the receiver is still active
  // after the last outcome.
  EXPECT_TRUE(command->eventReceiver()->isRunning());
}

TEST_F(BTCStatusCommandTest, ConnectOutcomesAreMapped) {
  Outcomes outcomes;
  auto command = listening<ZVConnectBTCStatusCommand>(outcomes);
  EXPECT_EQ(command->identifier(), kZVCameraCommand_WirelessConnectBtcStatus);
  push(btcNotification(0x06, 1));  // a pairing outcome: not this command's
  // The same status bytes map to other codes than for pairing: 2 becomes error 11 and 3 becomes
  // 18, while 1 is again a success without an error.
  push(btcNotification(0x08, 2));
  push(btcNotification(0x08, 3));
  push(btcNotification(0x08, 1));
  runUntil([&] { return outcomes.errors.size() >= 3; });
  settleEvents(command);
  ASSERT_EQ(outcomes.errors.size(), 3u);
  expectError(outcomes.errors[0], 11, "BTC Connection Failed.");
  expectError(outcomes.errors[1], 18, "Cannot connect BTC, device not paired");
  EXPECT_FALSE(outcomes.errors[2]);
}

TEST_F(BTCStatusCommandTest, NothingArrivesAfterUnregistering) {
  Outcomes outcomes;
  auto command = listening<ZVPairBTCStatusCommand>(outcomes);
  updater->unregisterStatus(command);
  // Lets the unregistration take effect before the push; otherwise the notification could still
  // meet a listener that is on its way out.
  settleUpdater();
  push(btcNotification(0x06, 2));
  settle();
  EXPECT_TRUE(outcomes.errors.empty());
  // Registered again, it listens again.
  updater->registerStatus(command);
  settleUpdater();
  runUntil([&] { return camera_->isNotifying(ZVBLECommandSender::networkManagementResponseUUID()); });
  push(btcNotification(0x06, 1));
  runUntil([&] { return outcomes.errors.size() == 1; });
}

TEST_F(BTCStatusCommandTest, ListeningTwiceIsRefusedOnceAndTheFirstGoesOn) {
  Outcomes outcomes;
  auto command = listening<ZVPairBTCStatusCommand>(outcomes);
  // Goes to the command directly because the updater lists a command once and would not pass a
  // repeated registerStatus() on to it.
  command->registerBLEStatusUpdater(updater);
  runUntil([&] { return outcomes.errors.size() == 1; });
  expectError(outcomes.errors[0], 8, "Already listening for an event.");
  push(btcNotification(0x06, 2));
  runUntil([&] { return outcomes.errors.size() == 2; });
  settleEvents(command);
  // Two in total: the refusal and the one pushed event. A second active listener would have
  // delivered the event twice.
  EXPECT_EQ(outcomes.errors.size(), 2u);
  expectError(outcomes.errors[1], 3, "Pairing timed out.");
}

TEST_F(BTCStatusCommandTest, ExecutionsAreUnsupported) {
  auto command = ZVConnectBTCStatusCommand::create();
  // Starts with a value so that the null check below proves the command cleared it, rather than
  // left it untouched.
  platform::Value status = "before";
  platform::ErrorPtr error;
  EXPECT_FALSE(command->executeWithBLEStatusUpdater(updater, &status, &error));
  EXPECT_TRUE(status.isNull());
  expectError(error, 7, "unsupported request");
  // The refusal must also hold with null out parameters, so the command has to check them before
  // writing.
  EXPECT_FALSE(command->executeWithZVControlStatusUpdater(nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace bletest
