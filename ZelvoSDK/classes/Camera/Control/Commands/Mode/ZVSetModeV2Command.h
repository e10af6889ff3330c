#pragma once
// Selects one mode of a flat list, on cameras that number all their modes in one list; used both
// for a mode group and for a mode. Over BLE the value goes as two bytes, big-endian (its low 16
// bits).

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetModeV2Command : public ZVDescribedCommand {
 public:
  explicit ZVSetModeV2Command(uint64_t value) : value_(value) {}

  uint64_t value() const { return value_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t value_;
};
