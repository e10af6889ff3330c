#pragma once
// Has the camera start updating from its complete firmware archive.

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"

class ZVFirmwareUpdateStartV2Command : public ZVFirmwareUpdateV2Command {
 public:
  const ZVCommandDescription& description() const override;
};
