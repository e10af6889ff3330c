#pragma once
// Fetches the camera's system log files: clears the old logs, has the camera prepare fresh ones,
// waits until the camera's status "status/system/logs_ready" turns true, then lists them as
// download URLs (ZVSystemLogListCommand). The list is sent on every change of that status from
// false to true, and only then; without a pending request its result is dropped.
//
// A request whose camera does not report the logs ready within kReadyTimeout seconds ends with SDK
// error 3, so that it always completes. A new request replaces a pending one, which completes
// with SDK error 6; cancel() drops the pending completion (the camera still prepares its logs).
//
// A camera's feature log (featureByClass<ZVCameraFeatureLog>()) runs its commands through the
// camera, reads the status from it and follows the camera's status-changed notification. Made
// with create(), it takes those three ways from its maker instead, who then calls
// systemLogReadyChanged() when the status changes. Used on one queue (the main queue), where the
// commands' completions and the notifications arrive too; the wait is timed on `queue`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

class ZVCameraFeatureLog : public ZVCameraFeature, public std::enable_shared_from_this<ZVCameraFeatureLog> {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFeatureLog";
  static constexpr double kReadyTimeout = 60;

  using CommandProcessor = std::function<void(std::shared_ptr<ZVCommand>, ZVCommandCompletionBlock)>;
  using StatusReader = std::function<bool()>;
  using CommandSupport = std::function<bool(std::string_view identifier)>;
  // The log URLs (platform::URL objects) or none, and the error.
  using Completion = std::function<void(std::optional<platform::Value::Array> urls, platform::ErrorPtr error)>;

  static std::shared_ptr<ZVCameraFeatureLog> create(CommandProcessor processCommand, StatusReader systemLogReady,
                                                    CommandSupport isCommandSupported,
                                                    platform::DispatchQueuePtr queue = platform::DispatchQueue::main());
  // The feature of a camera, as its feature manager makes it.
  static std::shared_ptr<ZVCameraFeatureLog> createWithCamera(const std::shared_ptr<ZVCamera>& camera);
  ~ZVCameraFeatureLog() override;

  // The camera advertises the clear, prepare and list commands.
  bool isSupported() const override;
  bool isSystemLogReady() const { return systemLogReady_; }

  void requestLogURLsWithCompletion(Completion completion);
  void cancel();
  void systemLogReadyChanged();

 private:
  ZVCameraFeatureLog(const std::shared_ptr<ZVCamera>& camera, CommandProcessor processCommand,
                     StatusReader systemLogReady, CommandSupport isCommandSupported, platform::DispatchQueuePtr queue);
  void finish(uint64_t request, std::optional<platform::Value::Array> urls, platform::ErrorPtr error);
  // The request's step, when it is still the pending one.
  void send(uint64_t request, std::shared_ptr<ZVCommand> command, std::function<void()> next);

  const CommandProcessor processCommand_;
  const StatusReader readSystemLogReady_;
  const CommandSupport isCommandSupported_;
  const platform::DispatchQueuePtr queue_;
  bool systemLogReady_ = false;
  Completion finishBlock_;
  // Which request the completion and its time-out belong to.
  uint64_t request_ = 0;
  // The camera's status-changed observation, when made for a camera.
  platform::NotificationCenter::Token observer_ = 0;
};
