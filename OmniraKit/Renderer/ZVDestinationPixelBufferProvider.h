#pragma once
// The owner of a pixel-buffer destination's buffers: it hands out a new buffer per rendering pass
// and gets each back, once, when the pass has ended (with the error when it failed).
#include "platform/foundation/Error.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Geometry.h"

class ZVDestinationPixelBufferProvider {
 public:
  virtual ~ZVDestinationPixelBufferProvider() = default;
  virtual platform::media::PixelBufferPtr createPixelBuffer() = 0;
  virtual void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) = 0;
  virtual platform::Size pixelBufferSize() const = 0;
};
