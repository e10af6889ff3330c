#pragma once
// Tells the camera that the offload to the paired device stops (event 3).

#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileEventCommandBase.h"

class ZVMobileOffloadStopCommand : public ZVMobileEventCommandBase {
 public:
  ZVMobileOffloadStopCommand() : ZVMobileEventCommandBase(3) {}

  const ZVCommandDescription& description() const override;
};
