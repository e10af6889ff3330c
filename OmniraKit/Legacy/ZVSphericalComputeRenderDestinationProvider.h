#pragma once
// The on-screen destination of an older renderer: the drawable the next render pass draws into
// and presents. Asked once per on-screen render pass, on the requesting thread.

#include <memory>

#include "OmniraKit/Renderer/ZVRendererDestination.h"

class ZVSphericalComputeRenderDestinationProvider {
 public:
  virtual ~ZVSphericalComputeRenderDestinationProvider() = default;
  virtual std::shared_ptr<ZVRendererDrawable> currentDrawable() = 0;
};
