#pragma once
// Told the error of an older renderer's render request that failed, on the requesting thread,
// after the request.

#include "platform/foundation/Error.h"

class ZVSphericalRenderErrorDelegate {
 public:
  virtual ~ZVSphericalRenderErrorDelegate() = default;
  virtual void renderDidNotOccurDueToError(const platform::ErrorPtr& error) = 0;
};
