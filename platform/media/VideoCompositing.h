#pragma once
// A custom video compositor, in the manner of the video compositing protocol: it says which
// pixel buffers it takes and makes, hears of render-context changes, and finishes each request
// it is given, in order or not, on threads of its own. Requests pending when
// cancelAllPendingVideoCompositionRequests() is called are finished as cancelled.

#include <memory>

#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/VideoCompositionRenderContext.h"

namespace platform::media {

class VideoCompositing {
 public:
  virtual ~VideoCompositing() = default;
  // The source frames it takes (size fields unused).
  virtual PixelBufferAttributes sourcePixelBufferAttributes() const = 0;
  // The frames its render context must make (size fields unused).
  virtual PixelBufferAttributes requiredPixelBufferAttributesForRenderContext() const = 0;
  virtual void renderContextChanged(std::shared_ptr<VideoCompositionRenderContext> newRenderContext) = 0;
  virtual void startVideoCompositionRequest(std::shared_ptr<AsynchronousVideoCompositionRequest> request) = 0;
  virtual void cancelAllPendingVideoCompositionRequests() {}
};

}  // namespace platform::media
