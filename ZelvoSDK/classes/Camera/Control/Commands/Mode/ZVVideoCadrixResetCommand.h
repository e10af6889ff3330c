#pragma once
// Puts the advanced capture (Cadrix) settings of the video modes back to their defaults.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVVideoCadrixResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
