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
// The camera hands it the way to run a command (its processCommand), to read the status value and
// to ask whether it advertises a command, and calls systemLogReadyChanged() when that status
// changes. Used on one queue (the main queue), where the commands' completions arrive too; the
// wait is timed on `queue`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraFeatureLog : public std::enable_shared_from_this<ZVCameraFeatureLog> {
 public:
  static constexpr double kReadyTimeout = 60;

  using CommandProcessor = std::function<void(std::shared_ptr<ZVCommand>, ZVCommandCompletionBlock)>;
  using StatusReader = std::function<bool()>;
  using CommandSupport = std::function<bool(std::string_view identifier)>;
  // The log URLs (platform::URL objects) or none, and the error.
  using Completion = std::function<void(std::optional<platform::Value::Array> urls, platform::ErrorPtr error)>;

  static std::shared_ptr<ZVCameraFeatureLog> create(CommandProcessor processCommand, StatusReader systemLogReady,
                                                    CommandSupport isCommandSupported,
                                                    platform::DispatchQueuePtr queue = platform::DispatchQueue::main());

  // The camera advertises the clear, prepare and list commands.
  bool isSupported() const;
  bool isSystemLogReady() const { return systemLogReady_; }

  void requestLogURLsWithCompletion(Completion completion);
  void cancel();
  void systemLogReadyChanged();

 private:
  ZVCameraFeatureLog(CommandProcessor processCommand, StatusReader systemLogReady, CommandSupport isCommandSupported,
                     platform::DispatchQueuePtr queue);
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
};
