#pragma once
// Clears the camera's analytics file.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVAnalyticsFileClearCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
