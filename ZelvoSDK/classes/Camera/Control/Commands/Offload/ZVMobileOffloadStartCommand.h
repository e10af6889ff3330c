#pragma once
// Tells the camera that an offload to the paired device starts (event 1).

#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileEventCommandBase.h"

class ZVMobileOffloadStartCommand : public ZVMobileEventCommandBase {
 public:
  ZVMobileOffloadStartCommand() : ZVMobileEventCommandBase(1) {}

  const ZVCommandDescription& description() const override;
};
