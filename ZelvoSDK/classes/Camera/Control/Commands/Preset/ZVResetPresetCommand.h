#pragma once
// Puts a preset back to its factory state. Not offered over the legacy protocol.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVResetPresetCommand : public ZVDescribedCommand {
 public:
  explicit ZVResetPresetCommand(uint64_t presetIdentifier) : presetIdentifier_(presetIdentifier) {}

  uint64_t presetIdentifier() const { return presetIdentifier_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t presetIdentifier_;
};
