#pragma once
// Reads one sensor of the camera's whitelist: completes with a ZVBLEPairedSensor in the object
// slot, parsed from the reply's "device", or the parser's error. Without a sensor nothing is
// sent: SDK error 10. HTTP control API only.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensor.h"

class ZVBLESensorGetDeviceInfoCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorGetDeviceInfoCommand(std::shared_ptr<const ZVBLESensor> sensor) : sensor_(std::move(sensor)) {}

  const std::shared_ptr<const ZVBLESensor>& sensor() const { return sensor_; }
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::shared_ptr<const ZVBLESensor> sensor_;
};
