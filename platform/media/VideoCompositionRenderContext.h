#pragma once
// Where a custom compositor's output frames come from, in the manner of a video composition
// render context: the render size and a pool of pixel buffers of that size in the format the
// compositor asked for. Immutable; any thread.

#include <cstdint>
#include <memory>

#include "platform/media/PixelBufferPool.h"

namespace platform::media {

class VideoCompositionRenderContext {
 public:
  // The pool makes buffers of `attributes` at width × height; a size or format it cannot make
  // leaves a context that supplies none.
  static std::shared_ptr<VideoCompositionRenderContext> create(int32_t width, int32_t height,
                                                               PixelBufferAttributes attributes);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::shared_ptr<PixelBufferPool>& pixelBufferPool() const { return pool_; }
  // A buffer from the pool; none when the context has no pool.
  PixelBufferPtr newPixelBuffer() const;

 private:
  VideoCompositionRenderContext(int32_t width, int32_t height, std::shared_ptr<PixelBufferPool> pool)
      : width_(width), height_(height), pool_(std::move(pool)) {}

  int32_t width_, height_;
  std::shared_ptr<PixelBufferPool> pool_;
};

}  // namespace platform::media
