#pragma once
// Selects a mode within a mode group. Over BLE both values go as one byte each (their low 8
// bits); over the legacy protocol the mode is the one-byte parameter of "/camera/CM", and a mode
// above 255 is refused with SDK error 10.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetModeCommand : public ZVDescribedCommand {
 public:
  static constexpr ZVLegacyForm kLegacyForm{.path = "/camera/CM"};

  ZVSetModeCommand(uint64_t modeGroupValue, uint64_t modeValue)
      : modeGroupValue_(modeGroupValue), modeValue_(modeValue) {}

  uint64_t modeGroupValue() const { return modeGroupValue_; }
  uint64_t modeValue() const { return modeValue_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t modeGroupValue_;
  uint64_t modeValue_;
};
