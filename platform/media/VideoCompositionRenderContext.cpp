/*
 * Pairs a render size with a pixel buffer pool made for it, from which a compositor draws its
 * output frames.
 */
#include "platform/media/VideoCompositionRenderContext.h"

namespace platform::media {

std::shared_ptr<VideoCompositionRenderContext> VideoCompositionRenderContext::create(int32_t width, int32_t height,
                                                                                     PixelBufferAttributes attributes) {
  // The render size replaces whatever size the attributes carried, so pool and context agree.
  attributes.width = width;
  attributes.height = height;
  return std::shared_ptr<VideoCompositionRenderContext>(
      new VideoCompositionRenderContext(width, height, PixelBufferPool::create(attributes)));
}

PixelBufferPtr VideoCompositionRenderContext::newPixelBuffer() const {
  return pool_ ? pool_->createPixelBuffer() : nullptr;
}

}  // namespace platform::media
