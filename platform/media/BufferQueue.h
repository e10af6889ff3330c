#pragma once
// A first-in, first-out queue of sample buffers, in the manner of CMBufferQueue made with the
// callbacks for unsorted sample buffers: buffers stay in arrival order, and the queue reports its
// count, the total duration and the earliest and latest presentation time of what it holds.
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/media/SampleBuffer.h"
#include "platform/media/Time.h"

namespace platform::media {

class BufferQueue {
 public:
  // `capacity` 0 means no limit.
  static std::shared_ptr<BufferQueue> createForUnsortedSampleBuffers(size_t capacity, int32_t* status = nullptr);

  // 0, kBufferQueueRequiredParameterMissingErr for no buffer, or kBufferQueueFullErr.
  int32_t enqueue(SampleBufferPtr buffer);
  // The head, removed; none when empty.
  SampleBufferPtr dequeueAndRetain();
  // The head, left in place; none when empty.
  SampleBufferPtr head() const;
  size_t bufferCount() const;
  bool isEmpty() const { return bufferCount() == 0; }
  // Empties the queue, releasing every buffer.
  void reset();
  size_t capacity() const { return capacity_; }

  // The sum of the valid durations (zero when empty).
  Time duration() const;
  // Over every buffer with a valid presentation time; invalid when there is none.
  Time minPresentationTimeStamp() const { return extremePresentationTimeStamp(false); }
  Time maxPresentationTimeStamp() const { return extremePresentationTimeStamp(true); }

 private:
  explicit BufferQueue(size_t capacity) : capacity_(capacity) {}
  Time extremePresentationTimeStamp(bool latest) const;

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<SampleBufferPtr> buffers_;
};

inline constexpr int32_t kBufferQueueRequiredParameterMissingErr = -12761;
inline constexpr int32_t kBufferQueueFullErr = -12764;

}  // namespace platform::media
