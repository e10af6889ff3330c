#pragma once
// The mode order of camera model 30: burst before night photo, otherwise as the default order.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModePrecedenceProvider.h"

class ZVCameraMoskelModePrecedenceProvider : public ZVCameraModePrecedenceProvider {
 public:
  uint64_t precedenceForModeType(ZVCameraModeType type) const override;
};
