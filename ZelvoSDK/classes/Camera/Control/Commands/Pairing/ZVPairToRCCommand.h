#pragma once
// Puts the camera into pairing with a new wireless remote control: legacy protocol and HTTP
// control API.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVPairToRCCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
