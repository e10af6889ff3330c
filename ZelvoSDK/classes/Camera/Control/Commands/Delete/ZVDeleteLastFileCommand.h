#pragma once
// Deletes the last file the camera captured.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVDeleteLastFileCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
