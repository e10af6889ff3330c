#pragma once
// Cancels a pairing with a wireless remote control in progress: HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCancelPairToRCCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
