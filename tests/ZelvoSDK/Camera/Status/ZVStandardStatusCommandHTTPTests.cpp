// The standard status command over the HTTP control API and the legacy protocol, against the
// loopback camera simulator, feeding a real camera object.

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVStandardStatusCommand.h"

#include <gtest/gtest.h>

#include <atomic>

#include "../HTTP/HTTPTestSupport.h"
#include "StatusTestDoubles.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVLegacyStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusSnapshotWaiter.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Camera/ZVCameraDelegate.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tools/CameraHTTPSimulator.h"

namespace {

using namespace std::chrono_literals;
using test_support::CameraHTTPSimulator;
using test_support::SimulatedRequest;
using test_support::SimulatedResponse;
using Key = std::vector<std::string>;

// Keeps one key list per update, so a test can check both how often the camera reported and which
// keys it named. The list has no lock; the main-thread check in the callback guards that use.
class StatusDelegate final : public ZVCameraDelegate {
 public:
  void cameraDidUpdateStatus(const std::shared_ptr<ZVCamera>&, const std::vector<std::string>& keys) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    updates.push_back(keys);
  }
  std::vector<std::vector<std::string>> updates;
};

// An HTTP client that takes every request and never answers.
class SilentClient final : public ZVHTTPClient {
 public:
  void sendRequest(std::optional<platform::URLRequest>, ZVHTTPResponseSerializerPtr, std::optional<std::string>,
                   ZVHTTPClientSuccessBlock, ZVHTTPClientFailureBlock, uint64_t, double,
                   ZVHTTPClientProgressBlock) override {
    // Neither completion block is called, so an execution over this client can end only by its own
    // time limit. The counter is atomic because the test polls it while the request may be sent
    // from another thread.
    ++requests;
  }
  void cancelRequest(const std::string&) override {}
  void cancelAllRequests() override {}
  std::atomic<int> requests{0};
};

// Runs the command through a real updater and a real HTTP client against the loopback simulator.
// Time-outs, resends and polls follow the manual clock, so tests move time themselves instead of
// sleeping.
class StandardStatusHTTPTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    platform::URLSessionConfiguration configuration = ZVHTTPCameraClient::defaultSessionConfiguration();
    // The clock goes into the configuration before the client is created from it, so that request
    // time-outs move with the test's clock.
    configuration.timeoutClock = clock;
    client = ZVHTTPCameraClient::create(configuration);
    camera = ZVCamera::create(ZVCameraDescriptor::create());
    command = ZVStandardStatusCommand::create(camera);
    updater = ZVControlStatusUpdater::statusUpdaterForEthernetWithHTTPClient(client, "127.0.0.1", simulator.port(),
                                                                             monitor);
  }
  void TearDown() override {
    // Polling stops first, then settle() lets work that is already queued finish. Only after that
    // are the updater and the client it uses released, and the base fixture goes last.
    updater->disable();
    settle();
    updater.reset();
    client.reset();
    HTTPTest::TearDown();
  }

  // Runs one snapshot through the updater, as the manager does.
  std::pair<platform::ErrorPtr, platform::Value> snapshot() {
    std::atomic<bool> done{false};
    // The completion writes to these locals, so the wait below has to last until it has run.
    // Waiting through waitMain keeps the main queue moving, which replies need to get through.
    std::pair<platform::ErrorPtr, platform::Value> result;
    updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value& status) {
      result = {error, status};
      done = true;
    });
    EXPECT_TRUE(waitMain([&] { return done.load(); }));
    return result;
  }
  void settle() {
    // Work on one queue can post to the next, from the updater's queue to the tick queue to the
    // main queue and back. Three rounds let such a chain run out, where one pass could miss its
    // tail.
    for (int i = 0; i < 3; ++i) {
      updater->queue()->sync([] {});
      updater->pollTimer().tickQueue()->sync([] {});
      platform::DispatchQueue::drainMain();
    }
  }
  // Moves the clock by one period and lets the poll it starts finish.
  void pollOnce() {
    // Taken before the clock moves, so that the request of this very poll is what raises the
    // count.
    const size_t before = simulator.requestCount();
    clock->advance(500ms);
    settle();
    EXPECT_TRUE(waitMain([&] { return simulator.requestCount() > before; }));
    // The poll ends once its reply, which the main queue brings, is in.
    std::atomic<bool> polled{false};
    // The marker is posted without blocking, and the main queue is pumped until it has run. A
    // blocking call here would hold up the main thread that has to bring the poll's reply.
    updater->timerQueue()->async([&] { polled = true; });
    EXPECT_TRUE(waitMain([&] { return polled.load(); }));
    platform::DispatchQueue::drainMain();
  }

  CameraHTTPSimulator simulator;
  std::shared_ptr<status_test::FakeNetworkMonitor> monitor = std::make_shared<status_test::FakeNetworkMonitor>();
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVCamera> camera;
  std::shared_ptr<ZVStandardStatusCommand> command;
  std::shared_ptr<ZVControlStatusUpdater> updater;
};

TEST_F(StandardStatusHTTPTest, ASnapshotGetsTheStatusAndMarksTheCameraOn) {
  const auto [error, status] = snapshot();
  ASSERT_FALSE(error);
  const auto requests = simulator.requests();
  // Exactly one request: a snapshot that succeeds is not repeated.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/zv/zvControl/status");
  EXPECT_EQ(*status.find("status")->find("2"), platform::Value(4));
  EXPECT_EQ(*status.find("status")->find(kZVCameraCustomStatus_PoweredOn), platform::Value(true));
  EXPECT_EQ(*status.find("settings")->find("2"), platform::Value(9));
  // The camera took it in, ids mapped to keys.
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryLevel), platform::Value(4));
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraCustomStatus_PoweredOn), platform::Value(true));
}

TEST_F(StandardStatusHTTPTest, APendingShutdownMarksTheCameraOffOnlyWhenTrue) {
  struct Case {
    const char* state;
    bool poweredOn;
  };
  // The flag counts in both JSON forms, as a number and as a boolean. The two pending cases come
  // first, so the camera also has to turn on again when the flag clears.
  for (const Case& c : {Case{R"({"shutdown_pending":1})", false}, Case{R"({"shutdown_pending":true})", false},
                        Case{R"({"shutdown_pending":0})", true}, Case{R"({"shutdown_pending":false})", true}}) {
    // The reply has no powered-on entry of its own, so the one found below was added by the
    // command.
    simulator.respond("/zv/zvControl/status",
                      SimulatedResponse::json(std::string(R"({"status":{"2":4},"settings":{"2":9},"state":)") +
                                              c.state + "}"));
    const auto [error, status] = snapshot();
    ASSERT_FALSE(error) << c.state;
    EXPECT_EQ(*status.find("status")->find(kZVCameraCustomStatus_PoweredOn), platform::Value(c.poweredOn)) << c.state;
    if (!c.poweredOn) {
      // With a shutdown pending the rest of the reply is dropped: battery level 4 and setting 9
      // are gone and only the powered-off entry is left.
      EXPECT_EQ(status, platform::Value::dictionary({{"status", platform::Value::dictionary(
                                                                    {{kZVCameraCustomStatus_PoweredOn, false}})}}));
    }
    EXPECT_EQ(camera->isOn(), c.poweredOn) << c.state;
  }
}

TEST_F(StandardStatusHTTPTest, AReplyThatIsNoDictionaryFailsWithCode9AndIsNotRetried) {
  // An array is valid JSON, so the request itself succeeds and the failure comes from the check on
  // the shape of the reply.
  simulator.respond("/zv/zvControl/status", SimulatedResponse::json(R"([1,2,3])"));
  const auto [error, status] = snapshot();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), ZVSDKError::errorDomain());
  EXPECT_EQ(error->code(), 9);
  EXPECT_EQ(error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "status response not a dictionary");
  EXPECT_TRUE(status.isNull());
  EXPECT_EQ(simulator.requestCount(), 1u);
  EXPECT_FALSE(camera->valueForSettingsKey(kZVCameraCustomStatus_PoweredOn));  // nothing changed
}

TEST_F(StandardStatusHTTPTest, AnUnreachableCameraIsAskedFourTimes) {
  // The connection is dropped on every request, which is a failure of transport and so, unlike an
  // unusable reply, is tried again.
  simulator.respond("/zv/zvControl/status",
                    SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::DropConnection));
  std::atomic<bool> done{false};
  platform::ErrorPtr failure;
  updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value&) {
    failure = error;
    done = true;
  });
  // One first attempt and three resends, 2 s apart, take 6 s of clock time. That stays well inside
  // the 30 s bound, so it is the number of attempts that ends the snapshot.
  for (size_t attempt = 1; attempt <= 4; ++attempt) {
    ASSERT_TRUE(waitMain([&] { return simulator.requestCount() == attempt; }))
        << attempt << " " << simulator.requestCount() << " " << clock->pendingCount();
    // After the fourth request no resend is due, so there is no deadline to wait for. Before that,
    // the clock must not move until the resend is scheduled, or the step would pass before the
    // timer exists and the loop would stall.
    if (attempt < 4) {
      // The resend is the next thing due, 2 s on (the bound is 30 s, a request's time-out 5 s).
      ASSERT_TRUE(waitMain([&] { return clock->nextDeadline() - clock->now() <= 2s; }));
      clock->advance(2s);
    }
  }
  ASSERT_TRUE(waitMain([&] { return done.load(); }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->domain(), ZVSDKError::errorDomain());
  // Still four after the completion: the failure is reported without a fifth request.
  EXPECT_EQ(simulator.requestCount(), 4u);
}

TEST_F(StandardStatusHTTPTest, AnExecutionThatGetsNoAnswerEndsWithCode3) {
  auto silent = std::make_shared<SilentClient>();
  // Replaces the fixture's updater, and TearDown then disables this one. The port doesn't matter,
  // because the silent client opens no connection.
  updater = ZVControlStatusUpdater::statusUpdaterForEthernetWithHTTPClient(silent, "127.0.0.1", 80, monitor);
  std::atomic<bool> done{false};
  platform::ErrorPtr failure;
  updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value&) {
    failure = error;
    done = true;
  });
  // The request must be out and a deadline pending before the clock moves. Otherwise the steps
  // below would be used up before the time limit starts to count.
  ASSERT_TRUE(waitMain([&] { return silent->requests == 1 && clock->pendingCount() > 0; }));
  // At 29 s the execution must still be waiting, and one more second reaches the 30 s limit.
  // Draining the main queue in between would bring out a completion that came too early.
  clock->advance(29s);
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(done);
  clock->advance(1s);
  ASSERT_TRUE(waitMain([&] { return done.load(); }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), 3);
}

TEST_F(StandardStatusHTTPTest, PolledEveryHalfSecondAChangeReachesTheDelegateOnce) {
  auto delegate = std::make_shared<StatusDelegate>();
  camera->setDelegate(delegate);
  // The updater is known to the manager before the command is registered, so the command goes
  // straight to it and polling starts. The camera needs the manager before that as well.
  auto manager = ZVStatusUpdaterManager::create();
  manager->registerStatusUpdater(updater);
  camera->setStatusUpdateManager(manager);
  manager->registerStatus(command);
  // The timer must be running before the clock moves, or the first period would pass without a
  // poll.
  ASSERT_TRUE(waitMain([&] { return updater->isRunning(); }));

  // The camera knows nothing yet, so the first poll is a change in itself and gives the first
  // update.
  pollOnce();
  ASSERT_TRUE(waitMain([&] { return delegate->updates.size() == 1; }));
  // The battery level falls from 4 to 3. It is the one key expected in the second update, so
  // entries that are repeated unchanged, or that no longer appear, are not reported.
  simulator.respond("/zv/zvControl/status",
                    SimulatedResponse::json(R"({"status":{"1":0,"2":3,"8":0,"69":1,"104":1},"settings":{}})"));
  pollOnce();
  ASSERT_TRUE(waitMain([&] { return delegate->updates.size() == 2; }));
  EXPECT_EQ(delegate->updates[1], Key{std::string(kZVCameraStatus_SystemInternalBatteryLevel)});
  // Two more polls bring the same reply. They raise the request count to four but leave the
  // updates at two.
  pollOnce();
  pollOnce();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->updates.size(), 2u);
  EXPECT_EQ(simulator.requestCount(), 4u);
  manager->unregisterStatus(command);
}

// ---- Legacy protocol

class StandardStatusLegacyTest : public StandardStatusHTTPTest {
 protected:
  void SetUp() override {
    StandardStatusHTTPTest::SetUp();
    // The base camera and command are replaced by a pair whose descriptor maps the legacy setting
    // ids. The command is created again because it is bound to the camera it was given.
    camera = ZVCamera::create(
        status_test::descriptorWithSettings({{"camera/VR", "video/resolution"}, {"camera/FS", "video/fps"}}));
    command = ZVStandardStatusCommand::create(camera);
    // Both ports point at the one simulator, so accessory and camera requests end up in a single
    // log and their order can be checked.
    sender = ZVLegacyCommandSender::create(client, "127.0.0.1", simulator.port(), simulator.port());
    legacy = ZVLegacyStatusUpdater::create(sender);
  }
  void TearDown() override {
    // The legacy updater stops first, while the client under its sender is still in place; the
    // base TearDown then handles the rest.
    legacy->disable();
    StandardStatusHTTPTest::TearDown();
  }
  std::pair<platform::ErrorPtr, platform::Value> legacySnapshot() {
    std::atomic<bool> done{false};
    std::pair<platform::ErrorPtr, platform::Value> result;
    legacy->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value& status) {
      result = {error, status};
      done = true;
    });
    EXPECT_TRUE(waitMain([&] { return done.load(); }));
    return result;
  }
  std::vector<std::string> paths() const {
    // Covers all requests of the test in the order of arrival, including those of an earlier
    // snapshot.
    std::vector<std::string> list;
    for (const auto& request : simulator.requests()) list.push_back(request.path);
    return list;
  }

  std::shared_ptr<ZVLegacyCommandSender> sender;
  std::shared_ptr<ZVLegacyStatusUpdater> legacy;
};

TEST_F(StandardStatusLegacyTest, AnExtendedCameraIsAskedAtSxAndItsSettingsArePickedOut) {
  const auto [error, status] = legacySnapshot();
  ASSERT_FALSE(error) << platform::describeError(error);
  // The accessory is asked first because its answer decides whether the camera is asked at all and
  // at which path.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/morvek/se", "/camera/sx"}));
  const platform::Value* settings = status.find("settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings->find("camera/VR"), platform::Value(12));  // byte 50 of the extended layout
  EXPECT_EQ(*settings->find("camera/FS"), platform::Value(5));
  const platform::Value* entries = status.find("status");
  EXPECT_FALSE(entries->find("video/resolution"));  // moved to the settings
  // The accessory's own fields share the status part with those of the camera.
  EXPECT_TRUE(entries->find(kFieldMorvekBatteryLevel));
  EXPECT_EQ(*entries->find(kZVCameraCustomStatus_PoweredOn), platform::Value(true));
  // The snapshot keeps the legacy id camera/VR, while the camera stores the value under the key
  // its descriptor gives for that id.
  EXPECT_EQ(camera->valueForSettingsKey("video/resolution"), platform::Value(12));
}

TEST_F(StandardStatusLegacyTest, ProtocolVersion0IsAskedAtSe) {
  platform::Bytes morvek = CameraHTTPSimulator::defaultMorvekStatus();
  // Byte 13 of the accessory's reply selects the camera request: 0 leads to /camera/se instead of
  // /camera/sx.
  morvek[13] = 0;
  simulator.respond("/morvek/se", SimulatedResponse::bytes(morvek));
  const auto [error, status] = legacySnapshot();
  ASSERT_FALSE(error) << platform::describeError(error);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/morvek/se", "/camera/se"}));
  EXPECT_EQ(*status.find("settings")->find("camera/VR"), platform::Value(9));  // byte 9 of the short layout
  // The short layout gives no frame rate. The entry is left out rather than set to 0, which could
  // pass for a real value.
  EXPECT_FALSE(status.find("settings")->find("camera/FS"));
}

TEST_F(StandardStatusLegacyTest, AnAccessoryWhoseCameraIsOffGivesItsStatusAlone) {
  platform::Bytes morvek = CameraHTTPSimulator::defaultMorvekStatus();
  // With byte 9 at zero the camera counts as off and is not asked. This is a successful snapshot
  // and no error: it has a status part that says powered off, and no settings.
  morvek[9] = 0;
  simulator.respond("/morvek/se", SimulatedResponse::bytes(morvek));
  const auto [error, status] = legacySnapshot();
  ASSERT_FALSE(error);
  EXPECT_EQ(paths(), std::vector<std::string>{"/morvek/se"});
  EXPECT_FALSE(status.find("settings"));
  EXPECT_EQ(*status.find("status")->find(kZVCameraCustomStatus_PoweredOn), platform::Value(false));
}

TEST_F(StandardStatusLegacyTest, ACameraRequestFailingWhileNotAttachedGivesCode16) {
  platform::Bytes morvek = CameraHTTPSimulator::defaultMorvekStatus();
  morvek[14] = 0;  // not attached
  simulator.respond("/morvek/se", SimulatedResponse::bytes(morvek));
  // Code 16 takes both conditions, an accessory that reports no attached camera and a camera
  // request that fails. The second half keeps the failing request but restores the accessory's
  // reply.
  simulator.respond("/camera/sx", SimulatedResponse::empty(500));
  auto [error, status] = legacySnapshot();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 16);
  EXPECT_EQ(error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "Camera is not attached to Morvek");

  simulator.respond("/morvek/se", SimulatedResponse::bytes(CameraHTTPSimulator::defaultMorvekStatus()));
  std::tie(error, status) = legacySnapshot();
  ASSERT_TRUE(error);
  EXPECT_NE(error->code(), 16);  // attached: the request's own error
}

TEST_F(StandardStatusLegacyTest, TheAccessoryFailingEndsTheSnapshot) {
  simulator.respond("/morvek/se", SimulatedResponse::empty(500));
  const auto [error, status] = legacySnapshot();
  ASSERT_TRUE(error);
  // Without the accessory's answer there is nothing to choose the camera request by, so no second
  // request goes out.
  EXPECT_EQ(paths(), std::vector<std::string>{"/morvek/se"});
}

// ---- Legacy conversions

platform::Dictionary converted(platform::Dictionary settings) {
  // The conversion changes the dictionary in place. Here it works on the by-value parameter, so a
  // test can convert the same settings again after adding a field.
  ZVStandardStatusCommand::convertLegacySettings(settings);
  return settings;
}

TEST(StandardStatusLegacyConversion, SDStatusPrecedence) {
  struct Case {
    bool cardError;
    int64_t totalVideos;
    int64_t remainingVideo;
    int64_t remainingPhotos;
    int64_t sdStatus;
  };
  // Each row lists card error, number of videos, remaining video time, remaining photos and the
  // expected status. Full needs both remainders at zero: 5 photos or 60 of video time is enough to
  // give 0. A count of 65535 stands for a missing card.
  const Case cases[] = {
      {false, 3, 0, 0, 1},     // full
      {false, 3, 0, 5, 0},     {false, 3, 60, 0, 0},
      {false, 65535, 0, 0, 2},  // no card beats full
      {true, 65535, 0, 0, 3},   // card error beats both
      {true, 3, 60, 5, 3},
  };
  for (const Case& c : cases) {
    platform::Dictionary settings;
    settings.set(kFieldCardError, c.cardError);
    settings.set(kZVCameraStatus_StorageNumTotalVideos, c.totalVideos);
    settings.set(kZVCameraStatus_StorageRemainingVideoTime, c.remainingVideo);
    settings.set(kZVCameraStatus_StorageRemainingPhotos, c.remainingPhotos);
    EXPECT_EQ(*converted(settings).find(kZVCameraStatus_StorageSdStatus), platform::Value(c.sdStatus))
        << c.cardError << " " << c.totalVideos << " " << c.remainingVideo << " " << c.remainingPhotos;
  }
  // Nothing known about the card: neither full nor missing.
  EXPECT_EQ(*converted({}).find(kZVCameraStatus_StorageSdStatus), platform::Value(int64_t{0}));
}

TEST(StandardStatusLegacyConversion, BatteryTable) {
  // The rows sit on both sides of each border: up to 10 gives 0, 11 to 40 gives 1, 41 to 70 gives
  // 2 and 71 to 253 gives 3. The values 254 and 255 lie outside that scale and map to 98 and 4,
  // and a negative value gives 0.
  const std::pair<int64_t, int64_t> table[] = {{255, 4}, {254, 98}, {0, 0},  {10, 0}, {11, 1}, {40, 1},
                                               {41, 2},  {70, 2},   {71, 3}, {253, 3}, {-1, 0}};
  for (const auto& [raw, level] : table) {
    EXPECT_EQ(ZVStandardStatusCommand::ZVBatteryLevelForKM2BatteryLevel(raw), level) << raw;
  }
  // Converted for the old camera models only, both battery entries where present.
  platform::Dictionary settings;
  settings.set(kZVCameraStatus_SystemInternalBatteryLevel, 254);
  settings.set(kFieldMorvekBatteryLevel, 41);
  // No camera model is set yet, and a missing model is treated as an old one, so 254 becomes 98
  // and 41 becomes 2.
  auto old = converted(settings);
  EXPECT_EQ(*old.find(kZVCameraStatus_SystemInternalBatteryLevel), platform::Value(int64_t{98}));
  EXPECT_EQ(*old.find(kFieldMorvekBatteryLevel), platform::Value(int64_t{2}));
  // Model 2 is already past the old ones, so the same 254 comes through unchanged.
  settings.set(kFieldMorvekSaysCameraModel, 2);
  auto newer = converted(settings);
  EXPECT_EQ(*newer.find(kZVCameraStatus_SystemInternalBatteryLevel), platform::Value(254));
  platform::Dictionary absent;
  // Model 1 is converted, but there is no battery entry to convert. None may be added, since a
  // made-up 0 would read as an empty battery.
  absent.set(kFieldMorvekSaysCameraModel, 1);
  EXPECT_FALSE(converted(absent).find(kFieldMorvekBatteryLevel));
}

TEST(StandardStatusLegacyConversion, EncodingActive) {
  auto encoding = [](std::optional<bool> active, int64_t modeGroup, bool busy) {
    platform::Dictionary settings;
    if (active) settings.set(kZVCameraStatus_SystemEncodingActive, *active);
    settings.set(kZVCameraStatus_AppModeGroup, modeGroup);
    settings.set(kZVCameraStatus_SystemBusy, busy);
    // The entry must exist even if the input had none, because the result of find is used without
    // a check. It points into the temporary dictionary, which lives until the end of this
    // statement.
    return converted(settings).find(kZVCameraStatus_SystemEncodingActive)->toBool();
  };
  EXPECT_TRUE(encoding(true, 1, false));
  EXPECT_TRUE(encoding(std::nullopt, 2, true));  // busy in photo mode counts as capturing
  // Busy counts as capturing only together with mode group 2; in group 1 the same flag leaves
  // encoding off.
  EXPECT_FALSE(encoding(std::nullopt, 1, true));
  EXPECT_FALSE(encoding(false, 2, false));
}

TEST(StatusSnapshotWaiter, TheFirstCompletionWinsAndTheWaitIsBounded) {
  // Installed for the whole process, so the system clock has to be put back at the end or later
  // tests would run on a clock that stands still.
  auto clock = platform::ManualClock::install();
  auto waiter = ZVStatusSnapshotWaiter::create();
  // A completion that comes before the wait is kept, and the wait then returns at once. Nothing
  // moves the clock in this half, so a wait that blocked would not end.
  EXPECT_TRUE(waiter->complete(nullptr, platform::Value(1)));
  EXPECT_FALSE(waiter->complete(platform::Error::make("test", 1), platform::Value(2)));
  const auto result = waiter->wait(std::chrono::seconds(1), "x");
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.status, platform::Value(1));

  auto late = ZVStatusSnapshotWaiter::create();
  // The wait below blocks this thread, so another one has to move the clock. It spins until the
  // wait has set its deadline; moving earlier would use up the 5 s and leave the wait hanging.
  std::thread advancing([&] {
    while (clock->pendingCount() == 0) std::this_thread::yield();
    clock->advance(std::chrono::seconds(5));
  });
  const auto timedOut = late->wait(std::chrono::seconds(5), "Status request");
  // The thread refers to the local clock, so it must end before this scope does.
  advancing.join();
  ASSERT_TRUE(timedOut.error);
  EXPECT_EQ(timedOut.error->code(), 3);
  EXPECT_FALSE(late->complete(nullptr, platform::Value(3)));  // too late: dropped
  platform::Clock::setCurrent(platform::Clock::system());
}

}  // namespace
