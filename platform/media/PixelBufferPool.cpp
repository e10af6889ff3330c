/*
 * Hands out pixel buffers and recognises the ones that are free again by their reference count; a
 * mutex guards the list against concurrent calls.
 */
#include "platform/media/PixelBufferPool.h"

namespace platform::media {

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(const PixelBufferAttributes& attributes, int32_t* status) {
  // A trial buffer checks the attributes once and becomes the pool's first buffer.
  PixelBufferPtr first = PixelBuffer::create(attributes, status);
  if (!first) return nullptr;
  auto pool = std::shared_ptr<PixelBufferPool>(new PixelBufferPool(attributes));
  pool->buffers_.push_back(std::move(first));
  return pool;
}

PixelBufferPtr PixelBufferPool::createPixelBuffer(int32_t* status) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const PixelBufferPtr& buffer : buffers_) {
    // A count of 1 is the pool's own reference. The returned copy raises it before the lock is
    // released, so a second caller cannot be given the same buffer.
    if (buffer.use_count() == 1) {
      if (status) *status = 0;
      return buffer;
    }
  }
  PixelBufferPtr buffer = PixelBuffer::create(attributes_, status);
  if (buffer) buffers_.push_back(buffer);
  return buffer;
}

void PixelBufferPool::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  buffers_.clear();
}

size_t PixelBufferPool::bufferCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffers_.size();
}

}  // namespace platform::media
