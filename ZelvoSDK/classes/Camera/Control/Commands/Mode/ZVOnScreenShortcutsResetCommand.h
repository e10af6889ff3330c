#pragma once
// Puts the shortcuts of the camera's screen back to their defaults.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVOnScreenShortcutsResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
