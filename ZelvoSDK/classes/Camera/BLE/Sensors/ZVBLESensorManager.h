#pragma once
// The per-camera state machine behind sensor pairing: puts the camera into its sensor pairing
// mode and out again (waiting until the camera's status confirms it), switches the camera's
// sensor scan, fetches its scan results and pairs one scanned sensor at a time (polling the
// pair status until the camera reports it paired), or cancels that pairing.
//
// Threads: every decision and every change of the two flags runs on the manager's own serial
// queue; command replies, status notifications and timers move there first. Public completions
// run on the main queue, exactly once. isSensorPairingModeEnabled reads the camera's state on the
// caller's thread. Replies and timers hold the manager weakly: a manager that is gone drops them.
// Every wait runs on platform::Clock::current().

#include <functional>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResponse.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResult.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"

class ZVCamera;
class ZVCommand;
class ZVCommandResponse;

class ZVBLESensorManager : public std::enable_shared_from_this<ZVBLESensorManager> {
 public:
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;
  using ScanResults = std::vector<std::shared_ptr<const ZVBLESensorScanResult>>;
  using ScanResultsCompletion = std::function<void(platform::ErrorPtr error, ScanResults results)>;

  // Seconds the camera has to confirm a pairing-mode change, the longest wait for one sensor,
  // and the pause between two pair-status polls.
  static constexpr double kPairingModeChangeTimeout = 10;
  static constexpr double kSensorPairTimeout = 30;
  static constexpr double kPairStatusPollInterval = 0.5;
  // The camera's pair status once a sensor is paired, and the pairing type and state of its
  // sensor pairing mode.
  static constexpr int64_t kPairStatusPaired = 3;
  static constexpr int64_t kSensorPairingType = 3;
  static constexpr int64_t kSensorPairingStateOn = 1;

  static std::shared_ptr<ZVBLESensorManager> create(const std::shared_ptr<ZVCamera>& camera);
  // Leaves pairing mode when the camera still reports it on, without waiting.
  ~ZVBLESensorManager();
  ZVBLESensorManager(const ZVBLESensorManager&) = delete;
  ZVBLESensorManager& operator=(const ZVBLESensorManager&) = delete;

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  // Enter (true) or leave (false) the camera's sensor pairing mode. Leaving first stops the
  // sensor pairing in progress.
  void enableSensorPairingMode(bool enable, ErrorCompletion completionBlock);
  // The camera reports pairing type 3 with state 1.
  bool isSensorPairingModeEnabled() const;
  void enableSensorScan(bool enable, ErrorCompletion completionBlock);
  // The first page of the camera's scan results.
  void requestSensorScanResults(ScanResultsCompletion completionBlock);
  void pairSensor(std::shared_ptr<const ZVBLESensorScanResult> sensor, ErrorCompletion completionBlock);
  void cancelSensorPairing(ErrorCompletion completionBlock);

  // Leaves pairing mode as enableSensorPairingMode(false) does, but completes on the manager's
  // queue, so that a caller that blocks the main queue while it waits still hears the end.
  void leaveSensorPairingMode(ErrorCompletion completionOnAnyQueue);

  // Read on the manager's queue (synchronously): the state a test or a caller may inspect.
  std::shared_ptr<const ZVBLESensorScanResult> inProgressPairingSensor() const;
  bool isPairingModeChangeInProgress() const;

 private:
  explicit ZVBLESensorManager(const std::shared_ptr<ZVCamera>& camera);

  // On the manager's queue. `done` runs on the manager's queue.
  void changePairingMode(bool enable, ErrorCompletion done);
  void enterPairingMode(ErrorCompletion done);
  void exitPairingMode(ErrorCompletion done);
  void waitForCameraPairingModeEnabled(bool target, ErrorCompletion done);
  void waitForSensorToCompletePair(ErrorCompletion done);
  void waitForSensorToCompletePairUntilTime(platform::Clock::TimePoint deadline, ErrorCompletion done);

  // Sends a command through the camera; the reply comes back on the manager's queue while the
  // manager exists, else it is dropped. A camera that is gone drops the request.
  void send(std::shared_ptr<ZVCommand> command,
            std::function<void(const std::shared_ptr<const ZVCommandResponse>&)> reply);
  void requestPairingPhase(int64_t phase, ErrorCompletion done);
  void requestCancelPairingSensor(const std::shared_ptr<const ZVBLESensorScanResult>& sensor, ErrorCompletion done);

  // Runs `work` on the manager's queue with the manager, when it still exists.
  void onQueue(std::function<void(const std::shared_ptr<ZVBLESensorManager>&)> work);
  // Wraps a public completion: it runs once, asynchronously on the main queue.
  static ErrorCompletion onMain(ErrorCompletion completion);

  std::weak_ptr<ZVCamera> camera_;
  platform::DispatchQueuePtr queue_;
  // On queue_.
  std::shared_ptr<const ZVBLESensorScanResult> inProgressPairingSensor_;
  bool pairingModeChangeInProgress_ = false;
};
