#pragma once
// The camera has an identifier. Otherwise SDK error 9.

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraPropertyValidator.h"

class ZVCameraIdentifierValidator : public ZVCameraPropertyValidator {
 public:
  bool validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const override;
};
