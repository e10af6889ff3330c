#pragma once
// Tells the camera that app pairing has ended, with the outcome and the app device's name. Over
// the HTTP control API a missing name is sent empty; over BLE the message needs a name, so a
// command without one is refused with SDK error 10 and nothing is sent. Not offered over the
// legacy protocol.

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVPairingCompleteCommand : public ZVDescribedCommand {
 public:
  ZVPairingCompleteCommand(bool success, std::optional<std::string> deviceName)
      : success_(success), deviceName_(std::move(deviceName)) {}

  bool success() const { return success_; }
  const std::optional<std::string>& deviceName() const { return deviceName_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  bool success_;
  std::optional<std::string> deviceName_;
};
