#pragma once
// Has the camera write out its system logs.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSystemLogPrepareCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
