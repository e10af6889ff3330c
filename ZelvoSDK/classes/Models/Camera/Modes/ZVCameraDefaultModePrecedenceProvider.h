#pragma once
// The mode order of every camera model but 30: night photo before burst.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModePrecedenceProvider.h"

class ZVCameraDefaultModePrecedenceProvider : public ZVCameraModePrecedenceProvider {
 public:
  uint64_t precedenceForModeType(ZVCameraModeType type) const override;
};
