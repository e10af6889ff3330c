#pragma once
// Tells the camera to start (option 5), force (6) or cancel (2) an update it downloads over the
// network by itself. The option is sent unchanged, whatever its value. BLE only.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVNetworkFirmwareUpdateCommand : public ZVDescribedCommand {
 public:
  static constexpr uint64_t kOptionCancel = 2;
  static constexpr uint64_t kOptionStart = 5;
  static constexpr uint64_t kOptionStartForced = 6;

  explicit ZVNetworkFirmwareUpdateCommand(uint64_t option) : option_(option) {}

  uint64_t option() const { return option_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  uint64_t option_;
};
