/*
 * Wraps a sample-buffer queue and notes the presentation time of each frame it accepts. The mutex
 * guards only that time, and a flush leaves the time as it was.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVDualStreamSampleBufferQueue.h"

std::shared_ptr<ZVDualStreamSampleBufferQueue> ZVDualStreamSampleBufferQueue::create() {
  auto queue = ZVSampleBufferQueue::create();
  if (!queue) return nullptr;
  return std::shared_ptr<ZVDualStreamSampleBufferQueue>(new ZVDualStreamSampleBufferQueue(std::move(queue)));
}

bool ZVDualStreamSampleBufferQueue::enqueueBuffer(const platform::media::SampleBufferPtr& buffer) {
  // A refused buffer leaves the last time unchanged.
  if (!queue_->enqueueBuffer(buffer)) return false;
  std::lock_guard lock(mutex_);
  lastPresentationTimeStamp_ = buffer->presentationTimeStamp();
  return true;
}

platform::media::Time ZVDualStreamSampleBufferQueue::lastPresentationTimeStamp() const {
  std::lock_guard lock(mutex_);
  return lastPresentationTimeStamp_;
}
