#pragma once
// Every network the camera requires has a status updater registered. Otherwise SDK error 9.

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraPropertyValidator.h"

class ZVCameraNetworkValidator : public ZVCameraPropertyValidator {
 public:
  bool validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const override;
};
