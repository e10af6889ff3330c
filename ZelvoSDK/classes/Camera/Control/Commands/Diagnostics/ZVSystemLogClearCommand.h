#pragma once
// Clears the camera's system logs.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSystemLogClearCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
