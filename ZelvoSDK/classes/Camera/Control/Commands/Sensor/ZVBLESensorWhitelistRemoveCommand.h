#pragma once
// Removes a sensor from the camera's whitelist; the reply comes back unchanged.
// Without a sensor nothing is sent: SDK error 10. HTTP control API only.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLEPairedSensor.h"

class ZVBLESensorWhitelistRemoveCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorWhitelistRemoveCommand(std::shared_ptr<const ZVBLEPairedSensor> sensor)
      : sensor_(std::move(sensor)) {}

  const std::shared_ptr<const ZVBLEPairedSensor>& sensor() const { return sensor_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::shared_ptr<const ZVBLEPairedSensor> sensor_;
};
