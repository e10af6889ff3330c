#pragma once
// Registers the client as a sensor device with the camera, over BLE only: TLV command 2 with one
// parameter, the number of data streams and then the name as UTF-8. A name longer than 254 bytes
// is refused with SDK error 10 and nothing is sent.

#include <cstdint>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVRegisterSensorDeviceNameCommand : public ZVDescribedCommand {
 public:
  ZVRegisterSensorDeviceNameCommand(std::string name, uint64_t numberOfStreams)
      : name_(std::move(name)), numberOfStreams_(static_cast<uint8_t>(numberOfStreams)) {}

  const std::string& name() const { return name_; }
  uint8_t numberOfStreams() const { return numberOfStreams_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  std::string name_;
  uint8_t numberOfStreams_;
};
