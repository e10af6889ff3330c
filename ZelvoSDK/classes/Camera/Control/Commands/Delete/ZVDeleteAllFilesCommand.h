#pragma once
// Deletes every file on the camera.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVDeleteAllFilesCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
