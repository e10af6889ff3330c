#pragma once
// Asks the camera to start (1) or stop (2) pairing with a Bluetooth-classic device, over BLE only: a
// request whose generic reply says only whether the camera took it. The outcome comes later as a
// notification, for the Bluetooth-classic status commands. The value is sent unchanged.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVPairBTCCommand : public ZVDescribedCommand {
 public:
  explicit ZVPairBTCCommand(uint64_t request) : request_(request) {}

  uint64_t request() const { return request_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  uint64_t request_;
};
