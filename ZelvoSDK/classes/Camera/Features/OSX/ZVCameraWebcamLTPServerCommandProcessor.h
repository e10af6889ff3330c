#pragma once
// Sends the webcam's start and stop commands, which the webcam sets before each start or stop,
// through the camera, and reports the reply's error (none on success; the reply's data is not
// read). Without a camera or a command it reports SDK error 8. Logs under
// "ZelvoSDK_Camera_Webcam". Any thread; the commands are set on the caller's queue before the
// request that sends them is queued.

#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Server/ZVLTPServerCommandProcessor.h"

class ZVCamera;

class ZVCameraWebcamLTPServerCommandProcessor final : public ZVLTPServerCommandProcessor {
 public:
  explicit ZVCameraWebcamLTPServerCommandProcessor(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  void executeStartCommandWithCompletion(Completion completion) override;
  void executeStopCommandWithCompletion(Completion completion) override;
  static void logCommandResponse(const ZVCommandResponsePtr& response);

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }
  std::shared_ptr<ZVCommand> startCommand() const;
  void setStartCommand(std::shared_ptr<ZVCommand> command);
  std::shared_ptr<ZVCommand> stopCommand() const;
  void setStopCommand(std::shared_ptr<ZVCommand> command);

 private:
  void execute(const std::shared_ptr<ZVCommand>& command, const char* action, std::string_view failure,
               Completion completion);

  std::weak_ptr<ZVCamera> camera_;
  mutable std::mutex mutex_;
  std::shared_ptr<ZVCommand> startCommand_;
  std::shared_ptr<ZVCommand> stopCommand_;
};
