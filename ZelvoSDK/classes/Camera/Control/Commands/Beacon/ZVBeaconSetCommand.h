#pragma once
// Sets the identity of the BLE beacon the camera advertises, over the HTTP control API only.
// Without a beacon, or with one that lacks a component, nothing is sent: SDK error 10.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCameraBeacon;

class ZVBeaconSetCommand : public ZVDescribedCommand {
 public:
  ZVBeaconSetCommand() = default;
  explicit ZVBeaconSetCommand(std::shared_ptr<const ZVCameraBeacon> beacon) : beacon_(std::move(beacon)) {}

  const std::shared_ptr<const ZVCameraBeacon>& beacon() const { return beacon_; }
  const ZVCommandDescription& description() const override;

  // Null when the beacon can be sent, else SDK error 10.
  platform::ErrorPtr isBeaconValid() const;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::shared_ptr<const ZVCameraBeacon> beacon_;
};
