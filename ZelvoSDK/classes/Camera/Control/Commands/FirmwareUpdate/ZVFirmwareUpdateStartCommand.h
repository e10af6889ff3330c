#pragma once
// Puts the camera into firmware download, before a first-generation upload.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVFirmwareUpdateStartCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
