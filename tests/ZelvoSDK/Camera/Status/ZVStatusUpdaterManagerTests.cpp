/*
 * Checks how the status updater manager shares out commands among updaters: where a command goes,
 * how it moves when an updater arrives, is replaced or is lost, how several snapshots become one,
 * and when the manager counts as active. Most tests use fakes for Wi-Fi and BLE and read their
 * event logs to see what the manager asked of them. Those logs are complete when the manager call
 * returns, while delegate calls and snapshot completions arrive later on the main queue and have
 * to be waited for. Reading a log also empties it, so tests take the events after their setup to
 * check the next step alone.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "../HTTP/HTTPTestSupport.h"
#include "StatusTestDoubles.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using status_test::FakeStatusCommand;
using status_test::FakeStatusUpdater;
using status_test::RecordingManagerDelegate;
using Events = std::vector<std::string>;

class ZVStatusUpdaterManagerTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    manager = ZVStatusUpdaterManager::create();
    manager->setDelegate(delegate);
  }

  // Builds the two-part form of a snapshot, which is used both for scripted replies and for the
  // expected merge.
  static platform::Value snapshot(std::initializer_list<platform::Dictionary::Entry> status,
                                  std::initializer_list<platform::Dictionary::Entry> settings) {
    return platform::Value::dictionary({{"status", platform::Value::dictionary(status)},
                                        {"settings", platform::Value::dictionary(settings)}});
  }

  std::shared_ptr<ZVStatusUpdaterManager> manager;
  std::shared_ptr<RecordingManagerDelegate> delegate = std::make_shared<RecordingManagerDelegate>();
  std::shared_ptr<FakeStatusUpdater> wifi = std::make_shared<FakeStatusUpdater>(ZVNetworkTypeWiFi);
  std::shared_ptr<FakeStatusUpdater> ble = std::make_shared<FakeStatusUpdater>(ZVNetworkTypeBLE);
  // The standard and preset commands can travel over both networks, the pairing command over BLE
  // but not over Wi-Fi. The tests on moving and routing rest on this difference.
  ZVStatusCommandPtr standard = std::make_shared<FakeStatusCommand>(kZVCameraCommand_Status);
  ZVStatusCommandPtr preset = std::make_shared<FakeStatusCommand>(kZVCameraCommand_PresetStatus);
  ZVStatusCommandPtr pairBtc = std::make_shared<FakeStatusCommand>(kZVCameraCommand_WirelessPairBtcStatus);
};

TEST_F(ZVStatusUpdaterManagerTest, ConfigTablesListWhatEachNetworkCarries) {
  EXPECT_EQ(ZVStatusUpdaterConfig::supportedBLEStatusCommands().size(), 7u);
  EXPECT_EQ(ZVStatusUpdaterConfig::supportedWiFiStatusCommands(),
            (ZVCommandIdentifierTable{kZVCameraCommand_Status, kZVCameraCommand_PresetStatus}));
  // Whatever Wi-Fi carries, BLE carries too, so a move from Wi-Fi to BLE leaves no command behind.
  // The other direction can.
  for (auto id : ZVStatusUpdaterConfig::supportedWiFiStatusCommands()) {
    EXPECT_TRUE(ZVStatusUpdaterConfig::supportedBLEStatusCommands().contains(id)) << id;
  }
}

TEST_F(ZVStatusUpdaterManagerTest, RoutesToBLEFirstAndRemembersCommandsNoUpdaterTakes) {
  manager->registerStatusUpdater(wifi);
  manager->registerStatus(pairBtc);  // Wi-Fi can't carry it
  EXPECT_TRUE(wifi->takeEvents().empty());
  // The command stays on the manager's list although no updater took it, which is how the BLE
  // updater can pick it up later.
  EXPECT_EQ(manager->statusCommands().size(), 1u);
  bool logged = false;
  for (const auto& line : loggedLines()) {
    logged |= line.find("No available status updater that supports property") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  manager->registerStatus(standard);
  EXPECT_EQ(wifi->takeEvents(), Events{"register ZVCAMERA_STATUS"});

  // The BLE updater takes over every command it can carry, the Wi-Fi one lets them all go.
  manager->registerStatusUpdater(ble);
  // Wi-Fi is told to drop the pairing command too, although it was not given it. An updater must
  // therefore accept an unregistration for a command it doesn't hold. The order is that of
  // registration.
  EXPECT_EQ(wifi->takeEvents(),
            (Events{"unregister ZVCAMERA_WIRELESS_PAIR_BTC_STATUS", "unregister ZVCAMERA_STATUS"}));
  EXPECT_EQ(ble->takeEvents(), (Events{"register ZVCAMERA_WIRELESS_PAIR_BTC_STATUS", "register ZVCAMERA_STATUS"}));
  EXPECT_EQ(manager->statusUpdaterWithStatusIdentifier(kZVCameraCommand_Status), ble);
  // Naming a network overrides the preference for BLE, even after the commands have moved.
  EXPECT_EQ(manager->statusUpdaterWithStatusIdentifier(kZVCameraCommand_Status, ZVNetworkTypeWiFi), wifi);

  ASSERT_TRUE(waitMain([&] { return delegate->calls.size() == 2; }));
  EXPECT_EQ(delegate->calls, (Events{"register 0", "register 1"}));
}

TEST_F(ZVStatusUpdaterManagerTest, ADisabledUpdaterIsNotChosen) {
  manager->registerStatusUpdater(wifi);
  manager->registerStatusUpdater(ble);
  // A disabled updater stays registered but is passed over, so the search falls back to Wi-Fi. The
  // live stream command is not in the Wi-Fi table, which leaves nobody for it.
  ble->setEnabled(false);
  EXPECT_EQ(manager->statusUpdaterWithStatusIdentifier(kZVCameraCommand_Status), wifi);
  EXPECT_FALSE(manager->canRegisterStatusWithIdentifier(kZVCameraCommand_LiveStreamStatus));
  wifi->setEnabled(false);
  EXPECT_EQ(manager->statusUpdaterWithStatusIdentifier(kZVCameraCommand_Status), nullptr);
}

TEST_F(ZVStatusUpdaterManagerTest, RegisteringTheSameUpdaterAgainChangesNothing) {
  manager->registerStatusUpdater(ble);
  manager->registerStatus(standard);
  ble->takeEvents();
  // The delegate call of the first registration arrives late on the main queue. It has to be in
  // before the repeat, or it could be mistaken for a second one.
  ASSERT_TRUE(waitMain([&] { return delegate->calls.size() == 1; }));

  manager->registerStatusUpdater(ble);
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(ble->takeEvents().empty());
  EXPECT_EQ(delegate->calls.size(), 1u);
  // The repeat must not be handled as a replacement, which would clear the delegate of the updater
  // that stays.
  EXPECT_EQ(ble->delegate(), manager);
}

TEST_F(ZVStatusUpdaterManagerTest, AReplacedUpdaterIsDetachedButNotDisabled) {
  manager->registerStatusUpdater(ble);
  manager->registerStatus(standard);
  ble->takeEvents();

  auto second = std::make_shared<FakeStatusUpdater>(ZVNetworkTypeBLE);
  manager->registerStatusUpdater(second);
  EXPECT_EQ(ble->takeEvents(), Events{"unregister ZVCAMERA_STATUS"});
  // Letting go means taking back the commands and clearing the delegate. The old updater is left
  // running, as its disable count shows; deactivate() is different and does disable.
  EXPECT_EQ(ble->delegate(), nullptr);
  EXPECT_EQ(ble->disableCalls(), 0);
  EXPECT_EQ(second->takeEvents(), Events{"register ZVCAMERA_STATUS"});
  EXPECT_EQ(manager->statusUpdaters(), std::vector<ZVStatusUpdaterPtr>{second});

  // The old one can no longer remove its successor.
  ble->reportDisconnect();
  // Both updaters have the same network type, so acting on the old one's report by type alone
  // would remove the new one.
  EXPECT_TRUE(manager->isStatusUpdaterRegistered(ZVNetworkTypeBLE));
}

TEST_F(ZVStatusUpdaterManagerTest, SnapshotMergesRepliesLaterWinsAndPrefersWiFi) {
  manager->registerStatusUpdater(wifi);
  manager->registerStatusUpdater(ble);
  // The two replies overlap on purpose, in status entry 2 and settings entry 4, so the merge has
  // to choose.
  wifi->script(kZVCameraCommand_Status, {nullptr, snapshot({{"1", 1}, {"2", 2}}, {{"3", 3}, {"4", 4}})});
  ble->script(kZVCameraCommand_WirelessPairBtcStatus, {nullptr, snapshot({{"2", 20}}, {{"4", 40}, {"5", 50}})});
  wifi->takeEvents();
  ble->takeEvents();

  platform::ErrorPtr error;
  platform::Value result;
  bool done = false;
  manager->requestSnapshot({standard, pairBtc}, [&](const platform::ErrorPtr& e, const platform::Value& s) {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    error = e;
    result = s;
    done = true;
  });
  ASSERT_TRUE(waitMain([&] { return done; }));
  // The standard command could go over either network, and a snapshot takes Wi-Fi where
  // registration would take BLE. The pairing command still needs BLE.
  EXPECT_EQ(wifi->takeEvents(), Events{"snapshot ZVCAMERA_STATUS"});
  EXPECT_EQ(ble->takeEvents(), Events{"snapshot ZVCAMERA_WIRELESS_PAIR_BTC_STATUS"});
  EXPECT_EQ(error, nullptr);
  // The two parts are merged entry by entry. The reply to the later command wins where they
  // overlap, 20 over 2 and 40 over 4, and entries found in one reply alone are kept.
  EXPECT_EQ(result, snapshot({{"1", 1}, {"2", 20}}, {{"3", 3}, {"4", 40}, {"5", 50}}));
}

TEST_F(ZVStatusUpdaterManagerTest, SnapshotWithoutAnySuccessFailsWithCode5OnTheMainQueue) {
  manager->registerStatusUpdater(wifi);  // no reply scripted: every request fails
  // Three different causes end in the same error: requests that all fail, a command without a
  // carrier, and an empty list, for which the completion must still be called.
  for (const auto& commands : {std::vector<ZVStatusCommandPtr>{standard, preset},
                               std::vector<ZVStatusCommandPtr>{pairBtc},  // nobody carries it
                               std::vector<ZVStatusCommandPtr>{}}) {
    platform::ErrorPtr error;
    // Starts with a value that is not null, so the null check at the end shows that the completion
    // really passed one.
    platform::Value result = "untouched";
    bool done = false;
    manager->requestSnapshot(commands, [&](const platform::ErrorPtr& e, const platform::Value& s) {
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      error = e;
      result = s;
      done = true;
    });
    EXPECT_FALSE(done);  // never inside the call
    ASSERT_TRUE(waitMain([&] { return done; }));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ZVSDKError::errorDomain());
    EXPECT_EQ(error->code(), 5);
    EXPECT_EQ(error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "snapshot request failed");
    EXPECT_TRUE(result.isNull());
  }
  // The failure path reaches its end here without a completion, so that has to be checked before
  // the call.
  manager->requestSnapshot({standard}, nullptr);  // no completion: nothing to call
  platform::DispatchQueue::drainMain();
}

TEST_F(ZVStatusUpdaterManagerTest, LosingBLEWhileNotRequiredMovesOnlyWiFiCommands) {
  // BLE is not required, so its loss leaves the manager active and the commands are free to move.
  manager->setRequiredNetworks(std::vector<int64_t>{ZVNetworkTypeWiFi});
  manager->registerStatusUpdater(wifi);
  manager->registerStatusUpdater(ble);
  for (const auto& command : {standard, pairBtc, preset}) manager->registerStatus(command);
  wifi->takeEvents();
  ble->takeEvents();
  ASSERT_TRUE(waitMain([&] { return delegate->calls.size() == 2; }));

  ble->reportDisconnect();
  // All three commands are taken back in the order of their registration. Wi-Fi then gets the two
  // it can carry; the pairing command is not among them.
  EXPECT_EQ(ble->takeEvents(), (Events{"unregister ZVCAMERA_STATUS", "unregister ZVCAMERA_WIRELESS_PAIR_BTC_STATUS",
                                       "unregister ZVCAMERA_PRESET_STATUS"}));
  EXPECT_EQ(wifi->takeEvents(), (Events{"register ZVCAMERA_STATUS", "register ZVCAMERA_PRESET_STATUS"}));
  EXPECT_FALSE(manager->isStatusUpdaterRegistered(ZVNetworkTypeBLE));
  ASSERT_TRUE(waitMain([&] { return delegate->calls.size() == 3; }));
  EXPECT_EQ(delegate->calls.back(), "unregister 1");
  // The delegate notes the manager's state at the time of the call, and with Wi-Fi still there the
  // manager is active.
  EXPECT_TRUE(delegate->activeAtCall.back());
}

TEST_F(ZVStatusUpdaterManagerTest, LosingARequiredNetworkMovesNothingAndDeactivates) {
  manager->setRequiredNetworks(std::vector<int64_t>{ZVNetworkTypeBLE, ZVNetworkTypeWiFi});
  manager->registerStatusUpdater(wifi);
  manager->registerStatusUpdater(ble);
  manager->registerStatus(standard);
  wifi->takeEvents();
  EXPECT_TRUE(manager->isActive());

  ble->reportDisconnect();
  // Wi-Fi could carry the standard command, yet it stays where it is: with a required network gone
  // the manager as a whole is inactive.
  EXPECT_TRUE(wifi->takeEvents().empty());
  EXPECT_FALSE(manager->isActive());
  // Three calls are two registrations and one loss.
  ASSERT_TRUE(waitMain([&] { return delegate->calls.size() == 3; }));
  // The loss is in the table before the camera hears of it.
  EXPECT_FALSE(delegate->activeAtCall.back());

  // A second report of the same loss changes nothing.
  ble->reportDisconnect();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->calls.size(), 3u);
}

TEST_F(ZVStatusUpdaterManagerTest, LosingToADisabledUpdaterMovesNothing) {
  manager->registerStatusUpdater(wifi);
  manager->registerStatusUpdater(ble);
  manager->registerStatus(standard);
  wifi->takeEvents();
  // No network is required here, so the disabled state is what keeps the command from moving to
  // Wi-Fi.
  wifi->setEnabled(false);
  ble->reportDisconnect();
  EXPECT_TRUE(wifi->takeEvents().empty());
}

TEST_F(ZVStatusUpdaterManagerTest, IsActiveFollowsTheRequiredNetworks) {
  EXPECT_FALSE(manager->isActive());  // none required, none there
  // An empty list is not the same as none set. With an empty list the manager is active even
  // without an updater, while with none set it needs at least one, as the last check of this test
  // shows.
  manager->setRequiredNetworks(std::vector<int64_t>{});
  EXPECT_TRUE(manager->isActive());
  manager->setRequiredNetworks(std::vector<int64_t>{ZVNetworkTypeWiFi, ZVNetworkTypeBLE});
  manager->registerStatusUpdater(wifi);
  // One of two required networks is not enough; all of them must be there.
  EXPECT_FALSE(manager->isActive());
  EXPECT_TRUE(manager->isNetworkRequired(ZVNetworkTypeBLE));
  manager->registerStatusUpdater(ble);
  EXPECT_TRUE(manager->isActive());
  manager->setRequiredNetworks(std::nullopt);
  EXPECT_FALSE(manager->isNetworkRequired(ZVNetworkTypeBLE));
  EXPECT_TRUE(manager->isActive());
}

TEST_F(ZVStatusUpdaterManagerTest, DuplicateRegistrationsAreListedAndRemovedTogether) {
  manager->registerStatusUpdater(wifi);
  manager->registerStatus(standard);
  // The same command object goes in twice and is listed twice. One unregistration removes both
  // entries, and the updater hears of it once.
  manager->registerStatus(standard);
  EXPECT_EQ(manager->statusCommands().size(), 2u);
  manager->registerStatus(preset);
  wifi->takeEvents();
  manager->unregisterStatus(standard);
  EXPECT_EQ(manager->statusCommands(), std::vector<ZVStatusCommandPtr>{preset});
  EXPECT_EQ(wifi->takeEvents(), Events{"unregister ZVCAMERA_STATUS"});
}

TEST_F(ZVStatusUpdaterManagerTest, IntervalsAreForwardedAndDeactivateKeepsTheCommands) {
  manager->registerStatusUpdater(wifi);
  manager->registerStatusUpdater(ble);
  manager->registerStatus(standard);
  manager->setUpdateInterval(6e9);
  EXPECT_EQ(wifi->intervals(), std::vector<double>{6e9});
  EXPECT_EQ(ble->intervals(), std::vector<double>{6e9});

  manager->deactivate();
  // Deactivating disables the updaters and drops them from the table, but keeps the command list,
  // so an updater registered afterwards can still be given the commands.
  EXPECT_EQ(wifi->disableCalls(), 1);
  EXPECT_EQ(ble->disableCalls(), 1);
  EXPECT_TRUE(manager->statusUpdaters().empty());
  EXPECT_EQ(manager->statusCommands().size(), 1u);
  EXPECT_FALSE(manager->isActive());
}

// The delegate is the camera: every updater learns which camera it serves, also one that comes later.
TEST_F(ZVStatusUpdaterManagerTest, UpdatersAreToldTheCameraTheyServe) {
  // Implements the camera's interface next to the delegate's. The manager has to discover the
  // second one from the delegate it is given, as the plain recording delegate shows by leaving the
  // camera null.
  class CameraDelegate final : public RecordingManagerDelegate, public ZVCameraAccessPointState {
   public:
    int64_t wifiPowerStatus() const override { return 1; }
    bool isLinuxActive() const override { return true; }
  };
  manager->registerStatusUpdater(wifi);
  EXPECT_EQ(wifi->camera(), nullptr);  // a delegate that is no camera
  auto camera = std::make_shared<CameraDelegate>();
  manager->setDelegate(camera);
  // Wi-Fi was registered before this delegate was set, so changing the delegate has to reach
  // updaters that are already there.
  EXPECT_EQ(wifi->camera(), camera);
  manager->registerStatusUpdater(ble);
  EXPECT_EQ(ble->camera(), camera);
}

// An updater may call back into the manager from inside a manager operation (the camera does
// from its delegate calls, a command from its registration): no self-deadlock.
TEST_F(ZVStatusUpdaterManagerTest, CallsFromInsideTheManagerRunInPlace) {
  // Calls back into the manager from registerStatus and holds it by a strong pointer.
  class ReentrantUpdater final : public ZVStatusUpdater {
   public:
    explicit ReentrantUpdater(std::shared_ptr<ZVStatusUpdaterManager> manager) : manager_(std::move(manager)) {}
    ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
    bool isEnabled() const override { return true; }
    void disable() override {}
    bool canRegisterStatusWithIdentifier(std::string_view) const override { return true; }
    // The manager is still inside its own registerStatus at this point. If isActive waited for
    // that operation to end, neither could finish.
    void registerStatus(const ZVStatusCommandPtr&) override { sawActive = manager_->isActive(); }
    void unregisterStatus(const ZVStatusCommandPtr&) override {}
    void requestSnapshot(const ZVStatusCommandPtr&, ZVStatusSnapshotCompletion) override {}
    void setUpdateInterval(double) override {}
    std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const override { return nullptr; }
    void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate>) override {}
    bool sawActive = false;

   private:
    std::shared_ptr<ZVStatusUpdaterManager> manager_;
  };
  auto updater = std::make_shared<ReentrantUpdater>(manager);
  manager->registerStatusUpdater(updater);
  // Registers from a second thread, so the nested call is tried away from the main thread. The
  // join comes before sawActive is read, which makes the plain bool enough.
  std::thread other([&] { manager->registerStatus(standard); });
  other.join();
  // True because no networks are required and one updater is registered.
  EXPECT_TRUE(updater->sawActive);
  manager->deactivate();  // the updater holds the manager: break the cycle
}

}  // namespace
