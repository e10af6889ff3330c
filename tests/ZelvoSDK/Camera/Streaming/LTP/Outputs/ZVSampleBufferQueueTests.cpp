/*
 * Checks a queue of sample buffers that gives frames back in order of arrival and reports their
 * time range and total length.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVSampleBufferQueue.h"

#include <gtest/gtest.h>

#include "tests/ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"

namespace {

using platform::media::SampleBuffer;
using platform::media::SampleBufferPtr;
using platform::media::Time;

SampleBufferPtr frame(int64_t pts) { return zelvo::streamtest::decodedFrame(pts); }

TEST(ZVSampleBufferQueueTest, KeepsFramesInOrderWithTheirTimesAndFlushes) {
  auto queue = ZVSampleBufferQueue::create();
  ASSERT_TRUE(queue);
  const auto a = frame(6006), b = frame(3003), c = frame(9009);
  for (const auto& f : {a, b, c}) EXPECT_TRUE(queue->enqueueBuffer(f));
  EXPECT_FALSE(queue->enqueueBuffer(nullptr));
  EXPECT_EQ(queue->bufferCount(), 3u);
  // Three frames of 3003 ticks make 9009/90000, or 0.1001 seconds.
  EXPECT_DOUBLE_EQ(queue->duration(), 3 * 3003 / 90000.0);
  EXPECT_EQ(queue->minPresentationTimeStamp(), Time::make(3003, 90000));
  EXPECT_EQ(queue->maxPresentationTimeStamp(), Time::make(9009, 90000));
  // The first one in comes out first, although b has the earlier time.
  EXPECT_EQ(queue->peekBuffer(), a);
  EXPECT_EQ(queue->copyAndDequeueBuffer(), a);
  // Three frames are queued again, so the flush has something to drop.
  queue->enqueueBuffer(a);
  queue->flush();
  EXPECT_EQ(queue->bufferCount(), 0u);
  EXPECT_FALSE(queue->copyAndDequeueBuffer());
  queue->setMaxDepth(4);
  EXPECT_EQ(queue->maxDepth(), 4);
  EXPECT_NE(queue->description().find("<ZVSampleBufferQueue: 0x"), std::string::npos);
}

}  // namespace
