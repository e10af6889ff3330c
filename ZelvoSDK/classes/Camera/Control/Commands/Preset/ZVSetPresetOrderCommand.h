#pragma once
// Moves a preset to another position in its group. Not offered over the legacy protocol.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetPresetOrderCommand : public ZVDescribedCommand {
 public:
  ZVSetPresetOrderCommand(uint64_t presetIdentifier, uint64_t position)
      : presetIdentifier_(presetIdentifier), position_(position) {}

  uint64_t presetIdentifier() const { return presetIdentifier_; }
  uint64_t position() const { return position_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t presetIdentifier_;
  uint64_t position_;
};
