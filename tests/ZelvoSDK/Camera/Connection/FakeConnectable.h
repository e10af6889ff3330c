#pragma once
// A link for the provisioning controllers' tests that answers at once (success unless a test sets
// an error or a command script) and writes what it was asked, in order, into a shared log:
// "ble connect", "wifi command ZVCAMERA_…".

#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/Camera/ScriptedCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"

namespace cameratest {

class FakeConnectable : public ZVConnectable {
 public:
  FakeConnectable(ZVNetworkType type, std::shared_ptr<std::vector<std::string>> log, platform::Value properties = {})
      : type_(type), log_(std::move(log)), properties_(std::move(properties)),
        sender_(std::make_shared<ScriptedSender>(type)) {
    sender_->setScript([this](const std::shared_ptr<ZVCommand>& command) {
      add("command " + std::string(command->identifier()));
      return commandScript ? commandScript(command) : answer();
    });
  }

  std::string identifier() const override { return "fake"; }
  ZVNetworkType networkType() const override { return type_; }
  platform::Value properties() const override { return properties_; }
  std::shared_ptr<ZVCommandSender> commandSender() override { return sender_; }
  std::shared_ptr<ZVStatusUpdater> statusUpdater() override { return nullptr; }
  void connectWithCompletionBlock(ZVConnectableCompletionBlock completion) override {
    add("connect");
    completion(connectError);
  }
  void disconnectWithCompletionBlock(ZVConnectableCompletionBlock completion) override {
    add("disconnect");
    completion(nullptr);
  }
  void pairWithCompletionBlock(ZVConnectableCompletionBlock completion) override {
    add("pair");
    completion(pairError);
  }
  void finish() override {}
  std::string description() const override { return "fake"; }

  platform::ErrorPtr connectError;
  platform::ErrorPtr pairError;
  ScriptedSender::Script commandScript;

 private:
  void add(std::string line) { log_->push_back((type_ == ZVNetworkTypeBLE ? "ble " : "wifi ") + line); }

  ZVNetworkType type_;
  std::shared_ptr<std::vector<std::string>> log_;
  platform::Value properties_;
  std::shared_ptr<ScriptedSender> sender_;
};
}  // namespace cameratest
