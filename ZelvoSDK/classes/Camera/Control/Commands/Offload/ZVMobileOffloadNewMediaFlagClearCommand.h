#pragma once
// Clears the camera's flag that new media wait for the mobile offload. BLE and the HTTP control
// API.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVMobileOffloadNewMediaFlagClearCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
