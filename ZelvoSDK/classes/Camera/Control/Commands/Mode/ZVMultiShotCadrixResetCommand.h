#pragma once
// Puts the advanced capture (Cadrix) settings of the multi-shot modes back to their defaults.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVMultiShotCadrixResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
