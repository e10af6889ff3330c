#pragma once
// Puts the advanced capture (Cadrix) settings of the photo modes back to their defaults.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVPhotoCadrixResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
