#pragma once
// A first-in, first-out queue of decoded sample buffers over the platform buffer queue, with the
// total duration and the presentation-time bounds of what it holds. Thread-safe; maxDepth is kept
// for the owner and not enforced.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/BufferQueue.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/Time.h"

class ZVSampleBufferQueue {
 public:
  // None when the platform queue cannot be made (logged).
  static std::shared_ptr<ZVSampleBufferQueue> create();
  ~ZVSampleBufferQueue();

  bool enqueueBuffer(const platform::media::SampleBufferPtr& buffer);
  uint64_t bufferCount() const;
  // The head, removed; the caller holds it. None when empty.
  platform::media::SampleBufferPtr copyAndDequeueBuffer();
  // The head, left in place.
  platform::media::SampleBufferPtr peekBuffer() const;
  void flush();
  // Seconds.
  double duration() const;
  platform::media::Time maxPresentationTimeStamp() const;
  platform::media::Time minPresentationTimeStamp() const;
  uint16_t maxDepth() const { return maxDepth_; }
  void setMaxDepth(uint16_t depth) { maxDepth_ = depth; }

  // "<ZVSampleBufferQueue: 0x…, queue: 0x…>"
  std::string description() const;

 private:
  explicit ZVSampleBufferQueue(std::shared_ptr<platform::media::BufferQueue> queue) : queue_(std::move(queue)) {}

  const std::shared_ptr<platform::media::BufferQueue> queue_;
  uint16_t maxDepth_ = 0;
};
