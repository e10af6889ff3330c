#pragma once
// Chooses the frequency band of the camera's access point: 0 the 2.4 GHz band, 1 the 5 GHz band.
// Over BLE any band other than 0 is sent as the 5 GHz band; the HTTP control API gets the value as
// it is. Not offered over the legacy protocol.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSelectWiFiBandCommand : public ZVDescribedCommand {
 public:
  explicit ZVSelectWiFiBandCommand(int64_t band) : band_(band) {}

  int64_t band() const { return band_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  int64_t band_;
};
