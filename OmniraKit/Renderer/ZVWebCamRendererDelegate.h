#pragma once
// The receiver of the webcam renderer's output: one call per finished render, on the final
// render's pixel-buffer queue. The buffer is the renderer's pool's; a receiver that keeps the
// frame beyond the call keeps the pointer.
#include "platform/media/PixelBuffer.h"

class ZVWebCamRendererDelegate {
 public:
  virtual ~ZVWebCamRendererDelegate() = default;
  virtual void renderedPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer) = 0;
};
