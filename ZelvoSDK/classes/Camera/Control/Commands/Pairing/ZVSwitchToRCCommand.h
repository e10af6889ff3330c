#pragma once
// Switches the camera back to the wireless remote control it already knows: legacy protocol and
// HTTP control API.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSwitchToRCCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
