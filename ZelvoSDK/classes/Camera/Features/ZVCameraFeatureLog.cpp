/*
 * Runs a log request as a chain on one queue: clear, prepare, then a wait that the ready status
 * ends, not a command. The change of that status sends the list command, and its answer, an error
 * or the time-out goes to finish, which hands the result to the stored completion. Because these
 * callbacks arrive late, each carries the request number it started with, and an outdated number
 * has no effect.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLog.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogClearCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogPrepareCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

std::shared_ptr<ZVCameraFeatureLog> ZVCameraFeatureLog::create(CommandProcessor processCommand,
                                                               StatusReader systemLogReady,
                                                               CommandSupport isCommandSupported,
                                                               platform::DispatchQueuePtr queue) {
  return std::shared_ptr<ZVCameraFeatureLog>(new ZVCameraFeatureLog(
      nullptr, std::move(processCommand), std::move(systemLogReady), std::move(isCommandSupported), std::move(queue)));
}

// The three ways reach the camera through weak pointers, so the feature does not keep it alive.
// Once the camera is gone, the logs read as not ready and the commands as unsupported.
std::shared_ptr<ZVCameraFeatureLog> ZVCameraFeatureLog::createWithCamera(const std::shared_ptr<ZVCamera>& camera) {
  if (!camera) return nullptr;
  std::weak_ptr<ZVCamera> weak = camera;
  auto feature = std::shared_ptr<ZVCameraFeatureLog>(new ZVCameraFeatureLog(
      camera, camera->weakCommandRunner(),
      [weak] {
        const auto camera = weak.lock();
        const auto value = camera ? camera->valueForSettingsKey(kZVCameraStatus_SystemLogsReady) : std::nullopt;
        return value && value->toBool();
      },
      [weak](std::string_view identifier) {
        const auto camera = weak.lock();
        return camera && camera->isCommandSupported(identifier);
      },
      platform::DispatchQueue::main()));
  // Set up after construction, because a weak pointer to the feature needs its shared owner. A
  // strong pointer in the observer would keep the feature alive, and the destructor that removes
  // the observer would never run.
  std::weak_ptr<ZVCameraFeatureLog> weakFeature = feature;
  feature->observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), camera, [weakFeature](const platform::Notification& notification) {
        const auto self = weakFeature.lock();
        if (self && ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_SystemLogsReady)) {
          self->systemLogReadyChanged();
        }
      });
  return feature;
}

ZVCameraFeatureLog::~ZVCameraFeatureLog() {
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

// systemLogReady_ is read through the member, since the parameter has been moved from by then;
// this relies on the declaration order of the members. The reading is the baseline: logs already
// ready here do not count as a change.
ZVCameraFeatureLog::ZVCameraFeatureLog(const std::shared_ptr<ZVCamera>& camera, CommandProcessor processCommand,
                                       StatusReader systemLogReady, CommandSupport isCommandSupported,
                                       platform::DispatchQueuePtr queue)
    : ZVCameraFeature(camera),
      processCommand_(std::move(processCommand)),
      readSystemLogReady_(std::move(systemLogReady)),
      isCommandSupported_(std::move(isCommandSupported)),
      queue_(std::move(queue)),
      systemLogReady_(readSystemLogReady_ && readSystemLogReady_()) {}

bool ZVCameraFeatureLog::isSupported() const {
  return isCommandSupported_ && isCommandSupported_(kZVCameraCommand_SystemLogClear) &&
         isCommandSupported_(kZVCameraCommand_SystemLogPrepare) && isCommandSupported_(kZVCameraCommand_SystemLogList);
}

void ZVCameraFeatureLog::requestLogURLsWithCompletion(Completion completion) {
  if (finishBlock_) {
    finish(request_, std::nullopt,
           ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, std::string("replaced by a newer log request")));
  }
  // The new number makes the older request's callbacks stale. If request 1 still waits for its
  // clear answer when request 2 starts, that answer finds 1 != 2 and sends no prepare command.
  const uint64_t request = ++request_;
  finishBlock_ = std::move(completion);
  std::weak_ptr<ZVCameraFeatureLog> weak = weak_from_this();
  send(request, std::make_shared<ZVSystemLogClearCommand>(), [weak, request] {
    auto self = weak.lock();
    if (!self) return;
    self->send(request, std::make_shared<ZVSystemLogPrepareCommand>(), [weak, request] {
      auto self = weak.lock();
      if (!self || !self->queue_) return;
      // Now the camera's status decides; it gets a bounded time to.
      self->queue_->asyncAfter(kReadyTimeout, [weak, request] {
        // The time runs from the answer to prepare, not from the request. The timer is not
        // cancelled: after a result has come, finish finds no completion or a newer number and
        // returns.
        if (auto self = weak.lock()) {
          self->finish(request, std::nullopt,
                       ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, std::string("system logs never became ready")));
        }
      });
    });
  });
}

void ZVCameraFeatureLog::send(uint64_t request, std::shared_ptr<ZVCommand> command, std::function<void()> next) {
  if (!processCommand_) {
    finish(request, std::nullopt, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("no camera")));
    return;
  }
  std::weak_ptr<ZVCameraFeatureLog> weak = weak_from_this();
  processCommand_(std::move(command), [weak, request, next = std::move(next)](ZVCommandResponsePtr response) {
    auto self = weak.lock();
    if (!self || request != self->request_) return;
    if (response && response->error()) {
      self->finish(request, std::nullopt, response->error());
      return;
    }
    next();
  });
}

// request_ keeps its value, so steps under way go on, and a list that arrives later finds no
// completion to call.
void ZVCameraFeatureLog::cancel() { finishBlock_ = nullptr; }

void ZVCameraFeatureLog::systemLogReadyChanged() {
  const bool wasReady = systemLogReady_;
  systemLogReady_ = readSystemLogReady_ && readSystemLogReady_();
  // Only the step from false to true passes: the readings false, true, true, false, true send the
  // list command twice.
  if (wasReady || !systemLogReady_ || !processCommand_) return;
  const uint64_t request = request_;
  std::weak_ptr<ZVCameraFeatureLog> weak = weak_from_this();
  processCommand_(std::make_shared<ZVSystemLogListCommand>(), [weak, request](ZVCommandResponsePtr response) {
    auto self = weak.lock();
    if (!self || !response) return;
    const auto* urls = response->data().arrayPtr();
    self->finish(request, urls ? std::optional<platform::Value::Array>(*urls) : std::nullopt, response->error());
  });
}

void ZVCameraFeatureLog::finish(uint64_t request, std::optional<platform::Value::Array> urls,
                                platform::ErrorPtr error) {
  if (request != request_ || !finishBlock_) return;
  // The member is emptied before the call, so a completion that starts a new request does not have
  // its new block wiped afterwards. The explicit null is needed because a moved-from std::function
  // has no specified state.
  Completion completion = std::move(finishBlock_);
  finishBlock_ = nullptr;
  completion(std::move(urls), std::move(error));
}
