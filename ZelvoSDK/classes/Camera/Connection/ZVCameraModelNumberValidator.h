#pragma once
// The camera has a model number other than 0. Otherwise SDK error 9.

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraPropertyValidator.h"

class ZVCameraModelNumberValidator : public ZVCameraPropertyValidator {
 public:
  bool validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const override;
};
