/*
 * Drives the sensor manager against a scripted camera and checks which commands it sends, in what
 * order, and how each request ends. A test sets the camera's reported pairing mode and a script of
 * replies, calls the manager, and then pumps the main queue until the completion has filled an
 * Outcome. Time moves only when a test advances the manual clock, so the ten-second confirmation
 * limit, the half-second polls and the thirty-second pairing limit are checked without real
 * waiting. Most tests report the pairing mode and drain the main queue first, because scanning and
 * pairing are refused while the mode is off.
 */
#include "ZelvoSDK/classes/Camera/BLE/Sensors/ZVBLESensorManager.h"

#include <gtest/gtest.h>

#include <optional>

#include "ZelvoSDK/Camera/ScriptedCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStopCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetPairingPhaseCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/ManualClock.h"

namespace {

using cameratest::answer;
using cameratest::ScriptedCamera;
using platform::Value;
using namespace std::chrono_literals;

// Held as strings so that a test can compare the whole list of sent identifiers with an expected
// vector, which catches a wrong order and an extra command as well as a missing one.
const std::string kAvailable(kZVCameraCommand_SensorPairingAvailable);
const std::string kPhase(kZVCameraCommand_SensorSetPairingPhase);
const std::string kPairStart(kZVCameraCommand_SensorPairStart);
const std::string kPairStop(kZVCameraCommand_SensorPairStop);
const std::string kPairStatus(kZVCameraCommand_SensorGetPairStatus);
const std::string kScanList(kZVCameraCommand_SensorGetScanResults);

// One completion's outcome, once it ran (on the main queue).
struct Outcome {
  bool done = false;
  bool onMain = false;
  platform::ErrorPtr error;
  // The returned function keeps a pointer to this Outcome, so the Outcome must stay in place until
  // the completion has run. The done flag is set last, after the thread check and the error are
  // stored.
  ZVBLESensorManager::ErrorCompletion completion() {
    return [this](platform::ErrorPtr e) {
      onMain = platform::DispatchQueue::isMainThread();
      error = std::move(e);
      done = true;
    };
  }
  // Zero stands for no error, and also for a completion that has not run yet, so check done first.
  int64_t code() const { return error ? error->code() : 0; }
  // An error passed through here must carry a developer message, since the entry is read without a
  // check for its presence. No error gives an empty string.
  std::string message() const { return error ? error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string() : ""; }
};

class ZVBLESensorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual clock goes in before the manager exists, so that the timers the manager arms can
    // be counted and moved by the tests.
    clock = platform::ManualClock::install();
    manager = ZVBLESensorManager::create(wired.camera);
  }
  void TearDown() override {
    // The scripts may point at the test's locals; the manager's last request must not reach them.
    wired.sender->setScript(nullptr);
    // Releasing the manager while the camera is in pairing mode sends one more phase request,
    // which is why this comes after the script is cleared and while the camera still exists.
    manager.reset();
    // Runs what is still queued for the main queue while the fixture's members are alive, and
    // before the system clock returns for later tests.
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(platform::Clock::system());
  }

  // Assert the result before reading the outcome: one that never ran has no error and would look
  // like a success.
  bool waitFor(const Outcome& outcome) {
    return platform::DispatchQueue::runMainUntil([&] { return outcome.done; });
  }
  // Lets the manager's queue settle until `count` timers are pending, then moves the clock.
  void advanceWhenPending(platform::Clock::Duration delta, size_t count = 1) {
    // The timer has to be pending before the clock moves; if it were armed afterwards, its
    // deadline would count from the later time and the step would be lost. A failed assertion here
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return clock->pendingCount() >= count; }));
    clock->advance(delta);
  }
  // Each call makes a new object with the same address, so tests recognise the sensor by its
  // address and name, not by its pointer.
  std::shared_ptr<ZVBLESensorScanResult> sensor() {
    return std::make_shared<ZVBLESensorScanResult>("HR strap", "AA:BB:CC:DD:EE:FF", 0, -60, std::nullopt,
                                                   std::nullopt);
  }

  std::shared_ptr<platform::ManualClock> clock;
  ScriptedCamera wired;
  std::shared_ptr<ZVBLESensorManager> manager;
};

TEST_F(ZVBLESensorManagerTest, EnteringWhileTheCameraIsAlreadyInPairingModeSendsNothing) {
  wired.reportPairingMode(true);
  Outcome outcome;
  manager->enableSensorPairingMode(true, outcome.completion());
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(outcome.onMain);
  EXPECT_TRUE(wired.sender->identifiers().empty());
  EXPECT_FALSE(manager->isPairingModeChangeInProgress());
}

// The first pass answers "not available" and the second fails the query with another error code.
// Both must end in the same invalid-state error, so the query's own error is not handed on. The
// two passes together leave two availability queries and no phase request.
TEST_F(ZVBLESensorManagerTest, AnUnavailablePairingModeFailsWithCode8WithoutAPhaseRequest) {
  for (bool failed : {false, true}) {
    wired.sender->setScript([&](const std::shared_ptr<ZVCommand>&) {
      return failed ? answer({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, std::string("no")))
                    : answer(Value(false));
    });
    Outcome outcome;
    manager->enableSensorPairingMode(true, outcome.completion());
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.code(), ZVSDKErrorCodeInvalidState);
    EXPECT_EQ(outcome.message(), "Pairing mode is not available");
    EXPECT_FALSE(manager->isPairingModeChangeInProgress());
  }
  EXPECT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kAvailable, kAvailable}));
}

TEST_F(ZVBLESensorManagerTest, EnteringWaitsForTheCameraToConfirm) {
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) {
    return command->identifier() == kAvailable ? answer(Value(true)) : answer(Value::dictionary({}));
  });
  Outcome outcome;
  manager->enableSensorPairingMode(true, outcome.completion());
  // A pending timer shows that the manager has begun to wait. One second is well inside the
  // ten-second limit, so the outcome must still be open.
  advanceWhenPending(1s);
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(outcome.done);
  // Unrelated status changes don't end the wait; the confirming one does.
  wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_WirelessBand), Value(1)}}));
  platform::DispatchQueue::drainMain();
  wired.reportPairingMode(true);
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kAvailable, kPhase}));
  // The phase request is the second command, after the availability query. Phase 1 enters pairing
  // mode and phase 0 leaves it.
  const auto phase = std::dynamic_pointer_cast<ZVBLESensorSetPairingPhaseCommand>(wired.sender->commands()[1]);
  ASSERT_TRUE(phase);
  EXPECT_EQ(phase->pairingPhase(), 1);
  // The time-out that was armed does nothing when it comes.
  clock->advance(10s);
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(manager->isPairingModeChangeInProgress());
}

TEST_F(ZVBLESensorManagerTest, ATargetReachedBeforeTheWaitBeganEndsItAtOnce) {
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) -> ZVCommandResponsePtr {
    return command->identifier() == kAvailable ? answer(Value(true)) : nullptr;
  });
  Outcome outcome;
  manager->enableSensorPairingMode(true, outcome.completion());
  // The null reply in the script holds the phase request back, so the camera's status can change
  // before the request is answered.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return wired.sender->heldCount() == 1; }));
  // The camera shows the mode (and says so) before its reply to the phase request arrives.
  wired.reportPairingMode(true);
  // Draining here delivers the status change before the reply. No further change follows, so a
  // manager that only listened for changes after the reply would wait in vain; it has to take the
  // current state into account.
  platform::DispatchQueue::drainMain();
  wired.sender->answerHeld(Value::dictionary({}));
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_FALSE(outcome.error);
}

TEST_F(ZVBLESensorManagerTest, ACameraThatNeverConfirmsTimesOutAfterTenSecondsNamingTheChange) {
  struct Case {
    bool enter;
    const char* message;
  };
  for (const Case& c : {Case{true, "Timed out waiting for camera to Enter pairing mode"},
                        Case{false, "Timed out waiting for camera to Exit pairing mode"}}) {
    // Starts from the opposite of the wanted mode, as a change to the mode the camera already has
    // ends at once without waiting.
    wired.reportPairingMode(!c.enter);
    platform::DispatchQueue::drainMain();
    // The same true reply serves as a yes to the availability query and as a plain success for the
    // phase request.
    wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) { return answer(Value(true)); });
    Outcome outcome;
    manager->enableSensorPairingMode(c.enter, outcome.completion());
    // 9900 ms leaves the change open and the next 100 ms brings the total to exactly 10 s, which
    // pins the limit from both sides.
    advanceWhenPending(9900ms);
    platform::DispatchQueue::drainMain();
    EXPECT_FALSE(outcome.done);
    clock->advance(100ms);
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.code(), ZVSDKErrorCodeTimeout);
    EXPECT_EQ(outcome.message(), c.message);
    EXPECT_FALSE(manager->isPairingModeChangeInProgress());
  }
}

TEST_F(ZVBLESensorManagerTest, ASecondChangeWhileOneRunsIsRefusedAndTheFirstGoesOn) {
  wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) { return answer(Value(true)); });
  Outcome first, second;
  manager->enableSensorPairingMode(true, first.completion());
  // The pending timer proves that the first change is under way before the second is asked for;
  // without this wait the two calls would not show an overlap.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return clock->pendingCount() == 1; }));
  manager->enableSensorPairingMode(false, second.completion());
  ASSERT_TRUE(waitFor(second));
  EXPECT_EQ(second.code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(second.message(), "Pairing mode change already in progress");
  EXPECT_FALSE(first.done);
  wired.reportPairingMode(true);
  ASSERT_TRUE(waitFor(first));
  EXPECT_FALSE(first.error);
}

// Leaving skips the availability query that entering makes, and with no sensor being paired there
// is no pair-stop either.
TEST_F(ZVBLESensorManagerTest, LeavingWithoutASensorPairingSendsOnlyPhaseZeroAndWaits) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  Outcome outcome;
  manager->enableSensorPairingMode(false, outcome.completion());
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return clock->pendingCount() == 1; }));
  EXPECT_FALSE(outcome.done);
  wired.reportPairingMode(false);
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_FALSE(outcome.error);
  ASSERT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kPhase}));
  EXPECT_EQ(std::dynamic_pointer_cast<ZVBLESensorSetPairingPhaseCommand>(wired.sender->commands()[0])->pairingPhase(), 0);
}

TEST_F(ZVBLESensorManagerTest, ScanAndPairingAreRefusedWhilePairingModeIsOff) {
  Outcome scan, pair, cancel;
  // The outer optional tells "not called yet" from "called without an error", which a null error
  // pointer alone could not.
  std::optional<platform::ErrorPtr> resultsError;
  manager->enableSensorScan(true, scan.completion());
  manager->pairSensor(sensor(), pair.completion());
  manager->cancelSensorPairing(cancel.completion());
  manager->requestSensorScanResults([&](platform::ErrorPtr error, ZVBLESensorManager::ScanResults results) {
    EXPECT_TRUE(results.empty());
    resultsError = error;
  });
  // Only the last of the four requests is awaited. The done checks below therefore also rely on
  // the completions arriving in the order of the calls.
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return resultsError.has_value(); }));
  for (const Outcome* outcome : {&scan, &pair, &cancel}) {
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->message(), "Sensor pairing mode is not enabled");
  }
  ASSERT_TRUE(*resultsError);
  EXPECT_EQ((*resultsError)->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_TRUE(wired.sender->identifiers().empty());
}

// The pair statuses the camera reports in turn, and what the pairing ends with.
struct PairCase {
  std::vector<int64_t> statuses;
  int64_t code;
};

TEST_F(ZVBLESensorManagerTest, APairingPollsEveryHalfSecondUntilThePairStatusSaysPaired) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  std::vector<int64_t> statuses{1, 1, 3};
  size_t polled = 0;
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) {
    // The index stops at the last entry, so polls beyond the list would keep reading 3. Here the
    // polls read 1, 1 and 3: a 1 keeps the pairing going and the 3 ends it as paired.
    if (command->identifier() == kPairStatus) return answer(Value(statuses[std::min(polled++, statuses.size() - 1)]));
    return answer(Value::dictionary({}));
  });
  Outcome outcome;
  manager->pairSensor(sensor(), outcome.completion());
  // Three steps of 500 ms give three polls, so the first poll comes half a second after the start,
  // not at once.
  for (int i = 0; i < 3; ++i) advanceWhenPending(500ms);
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(wired.sender->identifiers(),
            (std::vector<std::string>{kPairStart, kPairStatus, kPairStatus, kPairStatus, kPairStop}));
  // A successful pairing also ends with a pair-stop, which must carry the sensor that was being
  // paired.
  const auto stop = std::dynamic_pointer_cast<ZVBLESensorPairStopCommand>(wired.sender->commands().back());
  ASSERT_TRUE(stop && stop->result());
  EXPECT_EQ(stop->result()->address(), "AA:BB:CC:DD:EE:FF");
  EXPECT_FALSE(manager->inProgressPairingSensor());
}

TEST_F(ZVBLESensorManagerTest, APairingThatNeverCompletesTimesOutAtThirtySeconds) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) {
    return command->identifier() == kPairStatus ? answer(Value(1)) : answer(Value::dictionary({}));
  });
  Outcome outcome;
  manager->pairSensor(sensor(), outcome.completion());
  // Sixty steps of 500 ms make 30 s. The loop stops early once the outcome is in, since no further
  // timer need become pending after that.
  for (int i = 0; i < 60 && !outcome.done; ++i) advanceWhenPending(500ms);
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_EQ(outcome.code(), ZVSDKErrorCodeTimeout);
  EXPECT_EQ(outcome.message(), "Timed out waiting for sensor to pair");
  const auto ids = wired.sender->identifiers();
  // Polls fall at 0.5 s, 1.0 s and so on up to 29.5 s, which makes 59. The sixtieth step reaches
  // 30 s and times out instead of polling, yet the pair-stop is still sent.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kPairStatus), 59);
  EXPECT_EQ(ids.back(), kPairStop);
  EXPECT_FALSE(manager->inProgressPairingSensor());
}

// The start's error reaches the caller unchanged, unlike that of a failed availability query. No
// status poll and no pair-stop follow a start that failed.
TEST_F(ZVBLESensorManagerTest, AFailedPairStartClearsTheSensorAndEndsAtOnce) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  wired.sender->setScript([](const std::shared_ptr<ZVCommand>&) {
    return answer({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::string("lost")));
  });
  Outcome outcome;
  manager->pairSensor(sensor(), outcome.completion());
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_EQ(outcome.code(), ZVSDKErrorCodeNetwork);
  EXPECT_FALSE(manager->inProgressPairingSensor());
  EXPECT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kPairStart}));
}

TEST_F(ZVBLESensorManagerTest, CancellingDuringAPairingEndsItWithPairingCanceled) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  wired.sender->setScript([&](const std::shared_ptr<ZVCommand>& command) {
    return command->identifier() == kPairStatus ? answer(Value(1)) : answer(Value::dictionary({}));
  });
  Outcome pairing, second, cancel;
  manager->pairSensor(sensor(), pairing.completion());
  advanceWhenPending(500ms);
  manager->pairSensor(sensor(), second.completion());
  ASSERT_TRUE(waitFor(second));
  EXPECT_EQ(second.message(), "Sensor pairing already in progress");
  manager->cancelSensorPairing(cancel.completion());
  ASSERT_TRUE(waitFor(cancel));
  EXPECT_FALSE(cancel.error);
  // The cancel completes on its own, while a timer of the pairing is still pending. One more
  // half-second step lets the pairing itself end with the cancelled error.
  advanceWhenPending(500ms);
  ASSERT_TRUE(waitFor(pairing));
  EXPECT_EQ(pairing.code(), ZVSDKErrorCodeCancelled);
  EXPECT_EQ(pairing.message(), "Pairing canceled");
  Outcome none;
  // Pairing mode is still on here, so the refusal names the missing pairing and not the mode.
  manager->cancelSensorPairing(none.completion());
  ASSERT_TRUE(waitFor(none));
  EXPECT_EQ(none.message(), "No sensor pairing is currently in progress");
}

TEST_F(ZVBLESensorManagerTest, ScanResultsAreTheDevicesOfTheFirstPage) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  auto page = std::make_shared<const ZVBLESensorScanResponse>(
      7, 1, 1, 0, ZVBLESensorScanResponse::Devices{std::const_pointer_cast<const ZVBLESensorScanResult>(sensor())});
  wired.sender->setScript([page](const std::shared_ptr<ZVCommand>&) { return answer(Value::object(page)); });
  // An optional, so that an empty list would still count as an answer and fail on its size instead
  // of hanging the wait.
  std::optional<ZVBLESensorManager::ScanResults> results;
  manager->requestSensorScanResults([&](platform::ErrorPtr error, ZVBLESensorManager::ScanResults devices) {
    EXPECT_FALSE(error);
    results = devices;
  });
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return results.has_value(); }));
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ((*results)[0]->name(), "HR strap");
  EXPECT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kScanList}));
}

TEST_F(ZVBLESensorManagerTest, AManagerThatGoesAwayInPairingModeLeavesIt) {
  wired.reportPairingMode(true);
  platform::DispatchQueue::drainMain();
  manager.reset();
  // Checked straight after the reset with no pumping in between, so the phase request has to be
  // sent by the time the last reference is gone.
  ASSERT_EQ(wired.sender->identifiers(), (std::vector<std::string>{kPhase}));
  EXPECT_EQ(std::dynamic_pointer_cast<ZVBLESensorSetPairingPhaseCommand>(wired.sender->commands()[0])->pairingPhase(), 0);
}

TEST_F(ZVBLESensorManagerTest, TheCameraMakesItsManagerOnFirstUseAndKeepsIt) {
  const auto made = wired.camera->sensorManager();
  ASSERT_TRUE(made);
  // Compares the pointers, so a second manager in the same state would fail.
  EXPECT_EQ(made, wired.camera->sensorManager());
}

}  // namespace
