#pragma once
// Writes one integer CSI value of the camera under its key: a protobuf setting, carried by BLE
// only. Key and value go as their low 32 bits.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetCSICommand : public ZVDescribedCommand {
 public:
  ZVSetCSICommand(uint64_t key, uint64_t value) : key_(key), value_(value) {}

  uint64_t key() const { return key_; }
  uint64_t value() const { return value_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  uint64_t key_;
  uint64_t value_;
};
