#pragma once
// Puts the advanced capture (Cadrix) settings back to their defaults.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCadrixResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
