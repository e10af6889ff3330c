#pragma once
// Asks how far the camera's copy of the firmware archive got (SHA-1, bytes, complete).

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"

class ZVFirmwareUpdateGetStatusCommand : public ZVFirmwareUpdateV2Command {
 public:
  const ZVCommandDescription& description() const override;
};
