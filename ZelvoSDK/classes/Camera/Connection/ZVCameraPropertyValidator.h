#pragma once
// One check the connector runs on a newly built camera: true, or false with the error set.
// Stateless; any thread.

#include "platform/foundation/Error.h"

class ZVCamera;

class ZVCameraPropertyValidator {
 public:
  virtual ~ZVCameraPropertyValidator() = default;
  // `error` may be null.
  virtual bool validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const = 0;
};
