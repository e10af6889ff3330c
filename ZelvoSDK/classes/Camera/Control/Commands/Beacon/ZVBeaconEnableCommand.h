#pragma once
// Switches the camera's BLE beaconing on or off, over the HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBeaconEnableCommand : public ZVDescribedCommand {
 public:
  explicit ZVBeaconEnableCommand(bool enableBeacon) : enableBeacon_(enableBeacon) {}

  bool enableBeacon() const { return enableBeacon_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override { return {.query = {enableBeacon_ ? "1" : "0"}}; }

 private:
  bool enableBeacon_;
};
