#pragma once
// Asks the camera to connect (1) or disconnect (2) its Bluetooth-classic device, over BLE only: a
// request whose generic reply says only whether the camera took it. The outcome comes later as a
// notification, for the Bluetooth-classic status commands. The value is sent unchanged.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVConnectBTCCommand : public ZVDescribedCommand {
 public:
  explicit ZVConnectBTCCommand(uint64_t option) : option_(option) {}

  uint64_t option() const { return option_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  uint64_t option_;
};
