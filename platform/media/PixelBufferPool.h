#pragma once
// Reuses pixel buffers of one size and format, in the manner of CVPixelBufferPool: a buffer goes
// back to the pool when its last user lets go of it, and the next request takes it again, so a
// stream of frames allocates only until as many buffers exist as are held at once.
// Any thread may ask for buffers; the pool keeps every buffer it made until it is flushed or
// destroyed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/PixelBuffer.h"

namespace platform::media {

class PixelBufferPool {
 public:
  // None, with the status of PixelBuffer::create, when such buffers cannot be made.
  static std::shared_ptr<PixelBufferPool> create(const PixelBufferAttributes& attributes, int32_t* status = nullptr);

  const PixelBufferAttributes& pixelBufferAttributes() const { return attributes_; }

  // A buffer no one else holds, or a new one. Its pixels are what its last user left.
  PixelBufferPtr createPixelBuffer(int32_t* status = nullptr);

  // Forgets the buffers no one holds now (their memory goes); buffers in use are forgotten too
  // and freed by their last user.
  void flush();

  // Buffers the pool has made and still keeps.
  size_t bufferCount() const;

 private:
  explicit PixelBufferPool(const PixelBufferAttributes& attributes) : attributes_(attributes) {}

  const PixelBufferAttributes attributes_;
  mutable std::mutex mutex_;
  // The pool's own reference to each buffer: a buffer whose only owner is the pool is free. No one
  // else can take a new reference to it meanwhile, so the count cannot rise behind our back.
  std::vector<PixelBufferPtr> buffers_;
};

}  // namespace platform::media
