#pragma once
// Switches the camera's turbo transfer mode on or off. Only the HTTP control API carries it.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVTurboModeEnableCommand : public ZVDescribedCommand {
 public:
  explicit ZVTurboModeEnableCommand(bool enable) : enable_(enable) {}

  bool enable() const { return enable_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  bool enable_;
};
