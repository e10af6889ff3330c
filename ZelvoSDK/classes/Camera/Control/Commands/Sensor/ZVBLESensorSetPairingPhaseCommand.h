#pragma once
// Puts the camera into its sensor pairing mode (1) or takes it out (0); the reply comes back
// unchanged. HTTP control API only.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorSetPairingPhaseCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorSetPairingPhaseCommand(int64_t pairingPhase) : pairingPhase_(pairingPhase) {}

  int64_t pairingPhase() const { return pairingPhase_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  int64_t pairingPhase_;
};
