/*
 * Runs a camera's sensor pairing mode, its sensor scan and the pairing of one sensor at a time, by
 * sending commands and watching the status the camera reports. Public requests hop to a private
 * serial queue, which guards the two in-progress fields; camera replies and status changes are
 * brought back to it. Scanning and pairing are refused until the pairing mode is on. Completions
 * go to the main queue, except that of leaveSensorPairingMode(). Pending work holds the manager
 * weakly and is dropped once the manager is gone.
 */
#include "ZelvoSDK/classes/Camera/BLE/Sensors/ZVBLESensorManager.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetPairStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetScanResultsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStopCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairingAvailableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorScanCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetPairingPhaseCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

platform::ErrorPtr translatedError(int64_t code, std::string_view message) {
  return ZVSDKError::errorWithCode(code, ZVSDKError::mainBundleLocalizedString(message));
}

platform::ErrorPtr notEnabledError() {
  return translatedError(ZVSDKErrorCodeInvalidState, "Sensor pairing mode is not enabled");
}

// Unlike translatedError(), this passes its text on without looking it up in the main bundle.
platform::ErrorPtr canceledError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, std::string("Pairing canceled"));
}

// Accepts null, because cancelSensorPairing() logs the sensor before it knows whether there is
// one.
std::string describe(const std::shared_ptr<const ZVBLESensorScanResult>& sensor) {
  return sensor ? sensor->description() : std::string("(null)");
}

}  // namespace

// The manager has to be owned by a shared_ptr: onQueue() and the reply handlers go through
// weak_from_this(), and with an empty weak pointer all their work would be dropped.
std::shared_ptr<ZVBLESensorManager> ZVBLESensorManager::create(const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVBLESensorManager>(new ZVBLESensorManager(camera));
}

// The camera is held weakly, so the manager does not keep it alive and locks it for each use.
ZVBLESensorManager::ZVBLESensorManager(const std::shared_ptr<ZVCamera>& camera)
    : camera_(camera), queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.ble-sensor-manager")) {}

ZVBLESensorManager::~ZVBLESensorManager() {
  // The exit step with no one to hear its end: phase 0 only while the camera reports the mode on.
  const auto camera = camera_.lock();
  // The command goes to the camera directly, without a reply handler: weak pointers to this object
  // have already expired here, so send() could not deliver a reply.
  if (camera && isSensorPairingModeEnabled()) {
    camera->processCommand(std::make_shared<ZVBLESensorSetPairingPhaseCommand>(0), nullptr);
  }
}

// On needs both status values present, the type being sensor pairing and the state being on. The
// state being on for another pairing type counts as off, and so do a missing value and a camera
// that is gone. It reads only the camera and takes no queue, so it can be called from any of the
// methods here, the destructor included.
bool ZVBLESensorManager::isSensorPairingModeEnabled() const {
  const auto camera = camera_.lock();
  if (!camera) return false;
  const auto type = camera->valueForSettingsKey(kZVCameraStatus_WirelessPairStatusType);
  const auto state = camera->valueForSettingsKey(kZVCameraStatus_WirelessPairStatusState);
  return type && state && type->toInt64() == kSensorPairingType && state->toInt64() == kSensorPairingStateOn;
}

// Waits for the manager's queue, so it must not be called from that queue. Code already running
// there reads the field directly.
std::shared_ptr<const ZVBLESensorScanResult> ZVBLESensorManager::inProgressPairingSensor() const {
  std::shared_ptr<const ZVBLESensorScanResult> sensor;
  queue_->sync([&] { sensor = inProgressPairingSensor_; });
  return sensor;
}

bool ZVBLESensorManager::isPairingModeChangeInProgress() const {
  bool inProgress = false;
  queue_->sync([&] { inProgress = pairingModeChangeInProgress_; });
  return inProgress;
}

// The wrapper can be called even when the caller passed no completion, so the methods below call
// it unchecked.
ZVBLESensorManager::ErrorCompletion ZVBLESensorManager::onMain(ErrorCompletion completion) {
  return [completion = std::move(completion)](platform::ErrorPtr error) {
    if (!completion) return;
    platform::DispatchQueue::main()->async([completion, error] { completion(error); });
  };
}

// The work gets a strong pointer, so the manager stays alive while it runs. If that is the last
// one, the destructor runs on this queue, and so must not sync() to it.
void ZVBLESensorManager::onQueue(std::function<void(const std::shared_ptr<ZVBLESensorManager>&)> work) {
  std::weak_ptr<ZVBLESensorManager> weak = weak_from_this();
  queue_->async([weak, work = std::move(work)] {
    if (const auto self = weak.lock()) work(self);
  });
}

// ---- Pairing mode ---------------------------------------------------------------------------

void ZVBLESensorManager::enableSensorPairingMode(bool enable, ErrorCompletion completionBlock) {
  auto done = onMain(std::move(completionBlock));
  onQueue([enable, done](const std::shared_ptr<ZVBLESensorManager>& self) { self->changePairingMode(enable, done); });
}

// Does the same as enableSensorPairingMode(false), but its completion runs on the manager's queue
// without a hop to main. It must not block there, nor call inProgressPairingSensor() or
// isPairingModeChangeInProgress(), which wait for that same queue.
void ZVBLESensorManager::leaveSensorPairingMode(ErrorCompletion completionOnAnyQueue) {
  auto done = [completion = std::move(completionOnAnyQueue)](platform::ErrorPtr error) {
    if (completion) completion(std::move(error));
  };
  onQueue([done](const std::shared_ptr<ZVBLESensorManager>& self) { self->changePairingMode(false, done); });
}

void ZVBLESensorManager::changePairingMode(bool enable, ErrorCompletion done) {
  ZV_DCHECK_ON(queue_);
  // One change at a time: a second request is refused even if it asks for the same mode. Test and
  // set both happen on the serial queue, so two callers cannot both get past this point.
  if (pairingModeChangeInProgress_) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelError,
          "Attempt to %s sensor pairing mode while operation already in progress", enable ? "Enable" : "Disable");
    done(translatedError(ZVSDKErrorCodeInvalidState, "Pairing mode change already in progress"));
    return;
  }
  pairingModeChangeInProgress_ = true;
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "%s sensor pairing mode", enable ? "Enabling" : "Disabling");
  std::weak_ptr<ZVBLESensorManager> weak = weak_from_this();
  auto finish = [weak, done](platform::ErrorPtr error) {
    // The flag is cleared before the completion is called, so the completion can ask for another
    // change straight away.
    if (const auto self = weak.lock()) self->pairingModeChangeInProgress_ = false;
    done(std::move(error));
  };
  if (enable) {
    enterPairingMode(finish);
    return;
  }
  // A pair-stop without a sensor in progress would be refused before any request; none is sent.
  auto exit = [weak, finish](platform::ErrorPtr) {
    // The result of the pair-stop is ignored: the mode is left even when the camera refuses to
    // stop the pairing.
    if (const auto self = weak.lock()) self->exitPairingMode(finish);
  };
  if (inProgressPairingSensor_) {
    // inProgressPairingSensor_ stays set here. The pairing's own poll treats the mode being off as
    // a cancellation, and pairSensor() clears the field when the poll ends.
    requestCancelPairingSensor(inProgressPairingSensor_, exit);
  } else {
    exit(nullptr);
  }
}

// Takes three steps, each started by the success of the one before: ask whether pairing is
// available, set phase 1, wait until the camera reports the mode on. If the mode is already on, it
// succeeds without sending a command.
void ZVBLESensorManager::enterPairingMode(ErrorCompletion done) {
  ZV_DCHECK_ON(queue_);
  if (isSensorPairingModeEnabled()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Camera already in pairing mode");
    done(nullptr);
    return;
  }
  send(std::make_shared<ZVBLESensorPairingAvailableCommand>(),
       [this, done](const std::shared_ptr<const ZVCommandResponse>& response) {
         // A failed query and a plain "no" give the same error; the camera's own error is not
         // passed on.
         if (response->error() || !response->data().toBool()) {
           done(translatedError(ZVSDKErrorCodeInvalidState, "Pairing mode is not available"));
           return;
         }
         requestPairingPhase(1, [this, done](platform::ErrorPtr error) {
           if (error) {
             done(std::move(error));
             return;
           }
           // The reply only acknowledges the command. The change counts as done when the reported
           // status shows it.
           waitForCameraPairingModeEnabled(true, done);
         });
       });
}

// Mirrors enterPairingMode() with phase 0 and without the availability query. A mode that already
// reads as off is a success, and no command is sent.
void ZVBLESensorManager::exitPairingMode(ErrorCompletion done) {
  ZV_DCHECK_ON(queue_);
  if (!isSensorPairingModeEnabled()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Camera already not in pairing mode");
    done(nullptr);
    return;
  }
  requestPairingPhase(0, [this, done](platform::ErrorPtr error) {
    if (error) {
      done(std::move(error));
      return;
    }
    waitForCameraPairingModeEnabled(false, done);
  });
}

// Waits for the reported mode to match the target. A status notification, the first check or the
// time-out can end the wait; all three act on the manager's queue, so the first to set the ended
// flag wins without a lock, and the others do nothing.
void ZVBLESensorManager::waitForCameraPairingModeEnabled(bool target, ErrorCompletion done) {
  ZV_DCHECK_ON(queue_);
  const auto camera = camera_.lock();
  if (!camera) {
    done(canceledError());
    return;
  }
  // One wait: its observer, and whether it already ended (by a notification or the time-out).
  struct Wait {
    platform::NotificationCenter::Token observer = 0;
    bool ended = false;
  };
  // Shared, because the observer and the time-out outlive this call.
  auto wait = std::make_shared<Wait>();
  std::weak_ptr<ZVBLESensorManager> weak = weak_from_this();
  auto& center = platform::NotificationCenter::defaultCenter();
  // Checked on the manager's queue, at every status change and once right after the observer is
  // in place: a camera that reached the target before then must not wait for a change that
  // already happened.
  auto check = [weak, wait, target, done] {
    // Several notifications may have queued a check before one of them ended the wait; the rest
    // stop here, so the completion does not run twice.
    if (wait->ended) return;
    const auto self = weak.lock();
    if (!self) {
      wait->ended = true;
      platform::NotificationCenter::defaultCenter().removeObserver(wait->observer);
      return;
    }
    // Entering with the mode still off compares false with true and goes on waiting. When leaving,
    // a camera that is gone or lacks the values reads as off, which matches the target.
    if (self->isSensorPairingModeEnabled() != target) return;
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Camera %s pairing mode", target ? "Enabled" : "Disabled");
    wait->ended = true;
    platform::NotificationCenter::defaultCenter().removeObserver(wait->observer);
    done(nullptr);
  };
  const auto queue = queue_;
  // The notification may arrive on another thread, so it only queues a check. The token is stored
  // before any check can use it, since checks line up behind this method on the serial queue.
  wait->observer = center.addObserver(std::string(kZVCameraStatusChangedNotification), camera,
                                      [queue, check](const platform::Notification&) { queue->async(check); });
  // Not cancelled when the wait succeeds: it still fires later, finds the ended flag set and
  // returns.
  queue_->asyncAfter(kPairingModeChangeTimeout, [weak, wait, target, done] {
    if (wait->ended) return;
    wait->ended = true;
    platform::NotificationCenter::defaultCenter().removeObserver(wait->observer);
    if (!weak.lock()) return;
    char message[80];
    // The longer text, with "Enter", has 50 characters and fits the buffer with its terminator.
    // The finished sentence is what gets looked up for translation, so each of the two wordings is
    // looked up whole.
    std::snprintf(message, sizeof message, "Timed out waiting for camera to %s pairing mode",
                  target ? "Enter" : "Exit");
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "%s", message);
    done(translatedError(ZVSDKErrorCodeTimeout, message));
  });
  queue_->async(check);
}

// ---- Scan -------------------------------------------------------------------------------------

void ZVBLESensorManager::enableSensorScan(bool enable, ErrorCompletion completionBlock) {
  auto done = onMain(std::move(completionBlock));
  onQueue([enable, done](const std::shared_ptr<ZVBLESensorManager>& self) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "%s sensor scan", enable ? "Enabling" : "Disabling");
    // Tested when the work runs, not when the call was made, as the mode may have changed while
    // the work was queued. Switching the scan off needs the mode on as well.
    if (!self->isSensorPairingModeEnabled()) {
      done(notEnabledError());
      return;
    }
    self->send(std::make_shared<ZVBLESensorScanCommand>(enable ? 1 : 0),
               [done](const std::shared_ptr<const ZVCommandResponse>& response) { done(response->error()); });
  });
}

void ZVBLESensorManager::requestSensorScanResults(ScanResultsCompletion completionBlock) {
  // Does for two arguments what onMain() does for one, and also accepts an empty completion.
  auto done = [completionBlock = std::move(completionBlock)](platform::ErrorPtr error, ScanResults results) {
    if (!completionBlock) return;
    platform::DispatchQueue::main()->async(
        [completionBlock, error, results = std::move(results)] { completionBlock(error, results); });
  };
  onQueue([done](const std::shared_ptr<ZVBLESensorManager>& self) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Requesting sensor scan results");
    if (!self->isSensorPairingModeEnabled()) {
      done(notEnabledError(), {});
      return;
    }
    self->send(std::make_shared<ZVBLESensorGetScanResultsCommand>(std::nullopt),
               [done](const std::shared_ptr<const ZVCommandResponse>& response) {
                 if (response->error()) {
                   done(response->error(), {});
                   return;
                 }
                 const auto page = response->data().objectAs<ZVBLESensorScanResponse>();
                 // A reply without an error whose data is not a scan response counts as success
                 // with no devices.
                 done(nullptr, page ? page->devices() : ScanResults{});
               });
  });
}

// ---- Pairing a sensor ---------------------------------------------------------------------------

void ZVBLESensorManager::pairSensor(std::shared_ptr<const ZVBLESensorScanResult> sensor,
                                    ErrorCompletion completionBlock) {
  auto done = onMain(std::move(completionBlock));
  onQueue([sensor = std::move(sensor), done](const std::shared_ptr<ZVBLESensorManager>& self) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Pairing sensor: %s", describe(sensor).c_str());
    if (!self->isSensorPairingModeEnabled()) {
      done(notEnabledError());
      return;
    }
    // Only one sensor is paired at a time, even if the second call names the same one.
    if (self->inProgressPairingSensor_) {
      done(translatedError(ZVSDKErrorCodeInvalidState, "Sensor pairing already in progress"));
      return;
    }
    // Set before the command goes out, so a second call is refused while the first is still on its
    // way. The poll also reads this field: emptying it cancels the pairing.
    self->inProgressPairingSensor_ = sensor;
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelTrace, "Requesting sensor pair");
    std::weak_ptr<ZVBLESensorManager> weak = self;
    self->send(std::make_shared<ZVBLESensorPairStartCommand>(sensor),
               [weak, done](const std::shared_ptr<const ZVCommandResponse>& response) {
                 const auto self = weak.lock();
                 if (!self) return;
                 if (response->error()) {
                   // Cleared before the completion is called, so that another pairing can be
                   // started after the failure.
                   self->inProgressPairingSensor_ = nullptr;
                   done(response->error());
                   return;
                 }
                 ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelTrace, "Waiting for sensor pair");
                 // The camera has only accepted the start; whether the sensor was paired comes
                 // from polling its status.
                 self->waitForSensorToCompletePair([weak, done](platform::ErrorPtr error) {
                   const auto self = weak.lock();
                   if (!self) return;
                   ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelTrace, "Waiting finished, canceling sensor pair");
                   // The pair-stop is sent after every outcome of the poll, success included, and
                   // its result is not awaited. If cancelSensorPairing() has already emptied the
                   // field, the stop was sent there and is not repeated.
                   if (self->inProgressPairingSensor_) {
                     self->requestCancelPairingSensor(self->inProgressPairingSensor_, nullptr);
                   }
                   self->inProgressPairingSensor_ = nullptr;
                   done(std::move(error));
                 });
               });
  });
}

// Fixes one absolute deadline for all the polls, so further rounds do not extend it. The addition
// saturates, so a huge time-out cannot wrap round into the past.
void ZVBLESensorManager::waitForSensorToCompletePair(ErrorCompletion done) {
  ZV_DCHECK_ON(queue_);
  const auto deadline =
      platform::addSaturating(platform::Clock::current()->now(), platform::secondsToDuration(kSensorPairTimeout));
  waitForSensorToCompletePairUntilTime(deadline, std::move(done));
}

// Does one round: wait an interval, ask for the status, then either finish or schedule the next
// round. The next round is scheduled only from the reply, so a slow camera never has two status
// requests of one pairing pending. The first question also comes one interval after the start.
void ZVBLESensorManager::waitForSensorToCompletePairUntilTime(platform::Clock::TimePoint deadline,
                                                              ErrorCompletion done) {
  std::weak_ptr<ZVBLESensorManager> weak = weak_from_this();
  queue_->asyncAfter(kPairStatusPollInterval, [weak, deadline, done] {
    const auto self = weak.lock();
    if (!self) return;
    // Tested before asking, and a poll falling exactly on the deadline is already too late. A
    // request sent just before it may still be answered afterwards, and a paired status then
    // counts.
    if (platform::Clock::current()->now() >= deadline) {
      ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Timed out waiting for camera to pair sensor");
      done(translatedError(ZVSDKErrorCodeTimeout, "Timed out waiting for sensor to pair"));
      return;
    }
    // Either the mode was left or cancelSensorPairing() emptied the field; both end the pairing as
    // cancelled.
    if (!self->isSensorPairingModeEnabled() || !self->inProgressPairingSensor_) {
      done(canceledError());
      return;
    }
    self->send(std::make_shared<ZVBLESensorGetPairStatusCommand>(),
               [weak, deadline, done](const std::shared_ptr<const ZVCommandResponse>& response) {
                 const auto self = weak.lock();
                 if (!self) return;
                 // A failed status query ends the pairing at once instead of being tried again.
                 if (response->error()) {
                   done(response->error());
                   return;
                 }
                 const int64_t status = response->data().toInt64();
                 if (status == kPairStatusPaired) {
                   ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Camera successfully paired sensor");
                   done(nullptr);
                   return;
                 }
                 ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Wait for pair ignoring pair status: %d",
                       static_cast<int>(status));
                 // Any status other than paired, including one that may mean failure, leads to
                 // another round with the same deadline.
                 self->waitForSensorToCompletePairUntilTime(deadline, done);
               });
  });
}

void ZVBLESensorManager::cancelSensorPairing(ErrorCompletion completionBlock) {
  auto done = onMain(std::move(completionBlock));
  onQueue([done](const std::shared_ptr<ZVBLESensorManager>& self) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Sensors, ZVSDKLogLevelDebug, "Canceling pair to sensor: %s",
          describe(self->inProgressPairingSensor_).c_str());
    // With the mode off this error is given even if a sensor is still recorded; the poll clears
    // that one.
    if (!self->isSensorPairingModeEnabled()) {
      done(notEnabledError());
      return;
    }
    if (!self->inProgressPairingSensor_) {
      done(translatedError(ZVSDKErrorCodeInvalidState, "No sensor pairing is currently in progress"));
      return;
    }
    std::weak_ptr<ZVBLESensorManager> weak = self;
    self->requestCancelPairingSensor(self->inProgressPairingSensor_, [weak, done](platform::ErrorPtr error) {
      // The field is emptied only if the camera accepted the stop. After an error the pairing
      // stays in progress and its poll goes on, so the cancellation can be tried again.
      if (const auto self = weak.lock(); self && !error) self->inProgressPairingSensor_ = nullptr;
      done(std::move(error));
    });
  });
}

// ---- Requests -----------------------------------------------------------------------------------

void ZVBLESensorManager::send(std::shared_ptr<ZVCommand> command,
                              std::function<void(const std::shared_ptr<const ZVCommandResponse>&)> reply) {
  const auto camera = camera_.lock();
  if (!camera) return;
  std::weak_ptr<ZVBLESensorManager> weak = weak_from_this();
  const auto queue = queue_;
  camera->processCommand(std::move(command), [weak, queue, reply = std::move(reply)](ZVCommandResponsePtr response) {
    if (!reply || !weak.lock()) return;
    // Handlers dereference the response unchecked, so a missing one is replaced by an empty
    // response.
    if (!response) response = std::make_shared<ZVCommandResponse>();
    queue->async([weak, reply, response] {
      // Tested again, because the manager may have gone between queueing the reply and running it.
      if (weak.lock()) reply(response);
    });
  });
}

// Reports only whether the camera accepted the phase; callers then wait for the status to follow.
void ZVBLESensorManager::requestPairingPhase(int64_t phase, ErrorCompletion done) {
  send(std::make_shared<ZVBLESensorSetPairingPhaseCommand>(phase),
       [done](const std::shared_ptr<const ZVCommandResponse>& response) { done(response->error()); });
}

// The completion may be empty, as pairSensor() passes none for its closing stop. It leaves
// inProgressPairingSensor_ alone; the callers decide when to clear it.
void ZVBLESensorManager::requestCancelPairingSensor(const std::shared_ptr<const ZVBLESensorScanResult>& sensor,
                                                    ErrorCompletion done) {
  send(std::make_shared<ZVBLESensorPairStopCommand>(sensor),
       [done](const std::shared_ptr<const ZVCommandResponse>& response) {
         if (done) done(response->error());
       });
}
