#pragma once
// Switches a paired sensor's automatic reconnection on or off; the reply comes back unchanged.
// Without a sensor nothing is sent: SDK error 10. HTTP control API only.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLEPairedSensor.h"

class ZVBLESensorWhitelistConfigureCommand : public ZVDescribedCommand {
 public:
  ZVBLESensorWhitelistConfigureCommand(std::shared_ptr<const ZVBLEPairedSensor> sensor, bool autoConnect)
      : sensor_(std::move(sensor)), autoConnect_(autoConnect) {}

  const std::shared_ptr<const ZVBLEPairedSensor>& sensor() const { return sensor_; }
  bool autoConnect() const { return autoConnect_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::shared_ptr<const ZVBLEPairedSensor> sensor_;
  bool autoConnect_;
};
