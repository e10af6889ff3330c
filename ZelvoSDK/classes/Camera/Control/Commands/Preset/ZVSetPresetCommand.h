#pragma once
// Makes a preset the camera's active one (loads it). Over BLE the preset id goes as one 4-byte
// big-endian parameter (its low 32 bits). Not offered over the legacy protocol.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetPresetCommand : public ZVDescribedCommand {
 public:
  explicit ZVSetPresetCommand(uint64_t value) : value_(value) {}

  uint64_t value() const { return value_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t value_;
};
