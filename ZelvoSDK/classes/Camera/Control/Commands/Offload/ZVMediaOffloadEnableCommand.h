#pragma once
// Switches the camera's media offload on or off (a protobuf setting). BLE only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVMediaOffloadEnableCommand : public ZVDescribedCommand {
 public:
  ZVMediaOffloadEnableCommand() = default;
  explicit ZVMediaOffloadEnableCommand(bool enable) : enable_(enable) {}

  bool enable() const { return enable_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  bool enable_ = false;
};
