#pragma once
// Starts (1) or stops (0) the camera's scan for BLE sensors; the reply comes back unchanged. HTTP control API only.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorScanCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorScanCommand(int64_t scanState) : scanState_(scanState) {}

  int64_t scanState() const { return scanState_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  int64_t scanState_;
};
