#pragma once
// Marks the current moment of a running recording with a Tagora tag.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVTagMomentCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
