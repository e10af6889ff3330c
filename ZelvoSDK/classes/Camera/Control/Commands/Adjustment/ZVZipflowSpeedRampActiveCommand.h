#pragma once
// Switches the speed ramp of the stabilized time-lapse on or off.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVZipflowSpeedRampActiveCommand : public ZVDescribedCommand {
 public:
  explicit ZVZipflowSpeedRampActiveCommand(bool active) : active_(active) {}

  bool active() const { return active_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  bool active_;
};
