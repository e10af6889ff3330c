#pragma once
// Has the camera drop its partly uploaded firmware archive.

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"

class ZVFirmwareUpdateDeleteCommand : public ZVFirmwareUpdateV2Command {
 public:
  const ZVCommandDescription& description() const override;
};
