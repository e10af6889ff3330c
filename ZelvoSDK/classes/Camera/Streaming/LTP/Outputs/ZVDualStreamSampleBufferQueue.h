#pragma once
// One stream's waiting frames in the dual-stream output: a sample-buffer queue that remembers the
// presentation time of the last frame it took (invalid until the first), so that a stream whose
// times jump back can be told apart. Thread-safe.

#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVSampleBufferQueue.h"

class ZVDualStreamSampleBufferQueue {
 public:
  // None when the sample-buffer queue cannot be made.
  static std::shared_ptr<ZVDualStreamSampleBufferQueue> create();

  // Sets the last presentation time when the buffer was taken.
  bool enqueueBuffer(const platform::media::SampleBufferPtr& buffer);
  platform::media::SampleBufferPtr copyAndDequeueBuffer() { return queue_->copyAndDequeueBuffer(); }
  platform::media::SampleBufferPtr peekBuffer() const { return queue_->peekBuffer(); }
  uint64_t bufferCount() const { return queue_->bufferCount(); }
  void flush() { queue_->flush(); }
  platform::media::Time lastPresentationTimeStamp() const;

 private:
  explicit ZVDualStreamSampleBufferQueue(std::shared_ptr<ZVSampleBufferQueue> queue) : queue_(std::move(queue)) {}

  const std::shared_ptr<ZVSampleBufferQueue> queue_;
  mutable std::mutex mutex_;
  platform::media::Time lastPresentationTimeStamp_ = platform::media::Time::invalid();
};
