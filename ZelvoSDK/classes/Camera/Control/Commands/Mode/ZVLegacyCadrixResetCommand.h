#pragma once
// Puts the advanced capture settings of a legacy camera back to their defaults.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLegacyCadrixResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
