#pragma once
// Pairs the camera with a sensor its scan found; the reply comes back unchanged. HTTP control API
// only.

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorScanResultCommand.h"

class ZVBLESensorPairStartCommand : public ZVBLESensorScanResultCommand {
 public:
  explicit ZVBLESensorPairStartCommand(std::shared_ptr<const ZVBLESensorScanResult> result)
      : ZVBLESensorScanResultCommand(std::move(result)) {}

  const ZVCommandDescription& description() const override;
};
