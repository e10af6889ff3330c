#pragma once
// Sets the speed ramp of the stabilized time-lapse: 11 is 1x, 12 is 12x. Other values are sent
// unchanged (over BLE as their low 32 bits); the camera judges them.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVZipflowSpeedRampCommand : public ZVDescribedCommand {
 public:
  explicit ZVZipflowSpeedRampCommand(uint64_t value) : value_(value) {}

  uint64_t value() const { return value_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t value_;
};
