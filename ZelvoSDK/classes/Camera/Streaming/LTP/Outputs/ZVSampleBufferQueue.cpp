/*
 * Forwards each operation to the platform buffer queue and turns its failures into a log line and
 * a null or false result. The count, duration and time bounds are read from that queue at each
 * call, so nothing here can fall out of step with it.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVSampleBufferQueue.h"

#include <cstdio>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

std::shared_ptr<ZVSampleBufferQueue> ZVSampleBufferQueue::create() {
  int32_t status = 0;
  // Unsorted keeps arrival order, so the head need not have the smallest presentation time.
  auto queue = platform::media::BufferQueue::createForUnsortedSampleBuffers(0, &status);
  if (!queue) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "failed to create video sample queue, reason %d", status);
    return nullptr;
  }
  return std::shared_ptr<ZVSampleBufferQueue>(new ZVSampleBufferQueue(std::move(queue)));
}

ZVSampleBufferQueue::~ZVSampleBufferQueue() { flush(); }

bool ZVSampleBufferQueue::enqueueBuffer(const platform::media::SampleBufferPtr& buffer) {
  const int32_t status = queue_->enqueue(buffer);
  // Zero is success; any other status means the frame was not taken.
  if (status != 0) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "failed to enqueue buffer %p - reason %d", static_cast<const void*>(buffer.get()),
          status);
    return false;
  }
  return true;
}

uint64_t ZVSampleBufferQueue::bufferCount() const { return queue_->bufferCount(); }
platform::media::SampleBufferPtr ZVSampleBufferQueue::copyAndDequeueBuffer() { return queue_->dequeueAndRetain(); }
platform::media::SampleBufferPtr ZVSampleBufferQueue::peekBuffer() const { return queue_->head(); }
void ZVSampleBufferQueue::flush() { queue_->reset(); }
double ZVSampleBufferQueue::duration() const { return queue_->duration().seconds(); }
platform::media::Time ZVSampleBufferQueue::maxPresentationTimeStamp() const { return queue_->maxPresentationTimeStamp(); }
platform::media::Time ZVSampleBufferQueue::minPresentationTimeStamp() const { return queue_->minPresentationTimeStamp(); }

std::string ZVSampleBufferQueue::description() const {
  // The 32 fixed characters and two pointers of 18 ("0x" and 16 digits) make 68, which fits with
  // the terminator; snprintf would cut a longer text, not overrun.
  char text[96];
  std::snprintf(text, sizeof text, "<ZVSampleBufferQueue: %p, queue: %p>", static_cast<const void*>(this),
                static_cast<const void*>(queue_.get()));
  return text;
}
