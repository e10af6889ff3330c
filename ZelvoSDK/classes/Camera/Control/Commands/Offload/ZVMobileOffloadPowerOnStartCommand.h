#pragma once
// Tells the camera that an offload to the paired device starts after power-on (event 2).

#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileEventCommandBase.h"

class ZVMobileOffloadPowerOnStartCommand : public ZVMobileEventCommandBase {
 public:
  ZVMobileOffloadPowerOnStartCommand() : ZVMobileEventCommandBase(2) {}

  const ZVCommandDescription& description() const override;
};
