#pragma once
// Switches the 1x speed of the stabilized time-lapse on or off. Its BLE answer comes under 0xF1,
// the action with bit 0x80 set, which happens to equal the command feature id.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVZipflowSpeed1XCommand : public ZVDescribedCommand {
 public:
  explicit ZVZipflowSpeed1XCommand(bool enable) : enable_(enable) {}

  bool enable() const { return enable_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  bool enable_;
};
