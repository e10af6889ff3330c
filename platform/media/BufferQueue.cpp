/*
 * Keeps sample buffers first in, first out, with one mutex held whenever the deque is touched.
 * Nothing is sorted by time, so the timestamp query scans the whole queue instead of reading one
 * end.
 */
#include "platform/media/BufferQueue.h"

namespace platform::media {

std::shared_ptr<BufferQueue> BufferQueue::createForUnsortedSampleBuffers(size_t capacity, int32_t* status) {
  if (status) *status = 0;
  return std::shared_ptr<BufferQueue>(new BufferQueue(capacity));
}

int32_t BufferQueue::enqueue(SampleBufferPtr buffer) {
  if (!buffer) return kBufferQueueRequiredParameterMissingErr;
  std::lock_guard<std::mutex> lock(mutex_);
  // A capacity of 0 means no limit; with 3, a fourth buffer is refused until one is dequeued or
  // the queue is reset.
  if (capacity_ != 0 && buffers_.size() >= capacity_) return kBufferQueueFullErr;
  buffers_.push_back(std::move(buffer));
  return 0;
}

SampleBufferPtr BufferQueue::dequeueAndRetain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (buffers_.empty()) return nullptr;
  SampleBufferPtr head = std::move(buffers_.front());
  buffers_.pop_front();
  return head;
}

SampleBufferPtr BufferQueue::head() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffers_.empty() ? nullptr : buffers_.front();
}

size_t BufferQueue::bufferCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffers_.size();
}

void BufferQueue::reset() {
  std::deque<SampleBufferPtr> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(buffers_);
  }
  // The buffers go outside the lock: a buffer's last release may run arbitrary code.
}

Time BufferQueue::duration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Time total = Time::zero();
  for (const SampleBufferPtr& b : buffers_) {
    // A buffer without a numeric duration is left out, so it cannot spoil the sum for the others.
    if (b->duration().isNumeric()) total += b->duration();
  }
  return total;
}

Time BufferQueue::extremePresentationTimeStamp(bool latest) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Time result;
  for (const SampleBufferPtr& b : buffers_) {
    const Time t = b->presentationTimeStamp();
    // While the result is invalid, the first valid stamp is taken whatever its value. Stamps of 3,
    // 1 and 2 seconds give 3 as the latest and 1 as the earliest.
    if (t.isValid() && (!result.isValid() || (latest ? t > result : t < result))) result = t;
  }
  return result;
}

}  // namespace platform::media
