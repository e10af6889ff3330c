#pragma once
// A camera whose one sender answers each command from a script the test writes, so that the
// objects built over the camera (sensor manager, network management) can be driven step by step:
// every command is recorded, answered at once by the script, or held until the test answers it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace cameratest {

class ScriptedSender : public ZVCommandSender {
 public:
  // Answers a command, or gives null to hold it until answerHeld().
  using Script = std::function<ZVCommandResponsePtr(const std::shared_ptr<ZVCommand>&)>;

  explicit ScriptedSender(ZVNetworkType type) : type_(type) {}

  ZVNetworkType networkType() const override { return type_; }
  bool canProcessCommandWithIdentifier(std::string_view) const override { return true; }
  bool canProcessInternalCommandWithIdentifier(std::string_view) const override { return true; }
  void cancelPendingOperations() override {}

  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override {
    Script script;
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      script = script_;
    }
    ZVCommandResponsePtr response = script ? script(command) : std::make_shared<ZVCommandResponse>();
    if (!response) {
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(completionBlock));
      return;
    }
    if (completionBlock) completionBlock(response);
  }

  void setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  std::vector<std::shared_ptr<ZVCommand>> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::vector<std::string> identifiers() const {
    std::vector<std::string> ids;
    for (const auto& command : commands()) ids.emplace_back(command->identifier());
    return ids;
  }
  size_t heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  // Answers the oldest held command.
  void answerHeld(platform::Value data, platform::ErrorPtr error = nullptr) {
    ZVCommandCompletionBlock completion;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) return;
      completion = std::move(held_.front());
      held_.erase(held_.begin());
    }
    if (completion) completion(ZVCommandResponse::commandResponseWithData(std::move(data), std::move(error)));
  }

 private:
  ZVNetworkType type_;
  mutable std::mutex mutex_;
  Script script_;
  std::vector<std::shared_ptr<ZVCommand>> commands_;
  std::vector<ZVCommandCompletionBlock> held_;
};

inline ZVCommandResponsePtr answer(platform::Value data = {}, platform::ErrorPtr error = nullptr) {
  return ZVCommandResponse::commandResponseWithData(std::move(data), std::move(error));
}

// A powered-on camera with one scripted sender of the given network.
struct ScriptedCamera {
  explicit ScriptedCamera(ZVNetworkType type = ZVNetworkTypeWiFi, std::string_view description = kDescription)
      : sender(std::make_shared<ScriptedSender>(type)) {
    camera = ZVCamera::create(descriptorWithJSON(description));
    auto senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(sender);
    camera->setCommandSenderManager(senders);
    camera->updateStatus(platform::Value::dictionary({{platform::Value(kZVCameraCustomStatus_PoweredOn), platform::Value(true)}}));
    platform::DispatchQueue::drainMain();
  }
  ~ScriptedCamera() { platform::DispatchQueue::drainMain(); }

  // Reports the camera's sensor pairing mode as on or off (type 3 with state 1 is on).
  void reportPairingMode(bool on) {
    camera->updateStatus(platform::Value::dictionary(
        {{platform::Value(kZVCameraStatus_WirelessPairStatusType), platform::Value(on ? 3 : 0)},
         {platform::Value(kZVCameraStatus_WirelessPairStatusState), platform::Value(on ? 1 : 0)}}));
  }

  static constexpr std::string_view kDescription = R"({
    "info": {"serial_number": "C3441324567890", "model_number": 21}
  })";

  StatusCommandClasses statusCommandClasses;
  std::shared_ptr<ScriptedSender> sender;
  std::shared_ptr<ZVCamera> camera;
};

}  // namespace cameratest
