#pragma once
// Sets the camera's digital zoom. The level is sent as its number's text ("50" for an integer
// level), whatever its range; the camera judges it. Only the HTTP control API carries it.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/foundation/Value.h"

class ZVDigitalZoomCommand : public ZVDescribedCommand {
 public:
  explicit ZVDigitalZoomCommand(platform::Value level) : level_(std::move(level)) {}

  const platform::Value& level() const { return level_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  platform::Value level_;
};
