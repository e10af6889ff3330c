#pragma once
// Cancels the camera's pairing with a sensor its scan found; the reply comes back unchanged.
// HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorScanResultCommand.h"

class ZVBLESensorPairStopCommand : public ZVBLESensorScanResultCommand {
 public:
  explicit ZVBLESensorPairStopCommand(std::shared_ptr<const ZVBLESensorScanResult> result)
      : ZVBLESensorScanResultCommand(std::move(result)) {}

  const ZVCommandDescription& description() const override;
};
