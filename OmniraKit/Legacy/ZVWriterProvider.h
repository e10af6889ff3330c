#pragma once
// The destination of an older renderer's offline passes: it lends one BGRA pixel buffer of its size
// per written frame and is told once per frame that reached the write step (or, in a data-file
// pass, once per frame with no buffer and no error). Called on the GPU completion threads.

#include "platform/foundation/Error.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Geometry.h"

class ZVWriterProvider {
 public:
  virtual ~ZVWriterProvider() = default;
  virtual platform::Size pixelBufferSize() = 0;
  virtual platform::media::PixelBufferPtr createPixelBuffer() = 0;
  virtual void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                                   const platform::ErrorPtr& error) = 0;
};
