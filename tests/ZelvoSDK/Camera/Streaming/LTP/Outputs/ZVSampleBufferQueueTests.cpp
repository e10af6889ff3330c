#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVSampleBufferQueue.h"

#include <gtest/gtest.h>

namespace {

using platform::media::SampleBuffer;
using platform::media::SampleBufferPtr;
using platform::media::Time;

SampleBufferPtr frame(int64_t pts) {
  platform::media::PixelBufferAttributes a;
  a.width = 16;
  a.height = 2;
  auto image = platform::media::PixelBuffer::create(a);
  return SampleBuffer::createReadyWithImageBuffer(
      image, platform::media::VideoFormatDescription::createForImageBuffer(*image),
      platform::media::SampleTimingInfo{Time::make(3003, 90000), Time::make(pts, 90000), Time::invalid()});
}

TEST(ZVSampleBufferQueueTest, KeepsFramesInOrderWithTheirTimesAndFlushes) {
  auto queue = ZVSampleBufferQueue::create();
  ASSERT_TRUE(queue);
  const auto a = frame(6006), b = frame(3003), c = frame(9009);
  for (const auto& f : {a, b, c}) EXPECT_TRUE(queue->enqueueBuffer(f));
  EXPECT_FALSE(queue->enqueueBuffer(nullptr));
  EXPECT_EQ(queue->bufferCount(), 3u);
  EXPECT_DOUBLE_EQ(queue->duration(), 3 * 3003 / 90000.0);
  EXPECT_EQ(queue->minPresentationTimeStamp(), Time::make(3003, 90000));
  EXPECT_EQ(queue->maxPresentationTimeStamp(), Time::make(9009, 90000));
  EXPECT_EQ(queue->peekBuffer(), a);
  EXPECT_EQ(queue->copyAndDequeueBuffer(), a);
  queue->enqueueBuffer(a);
  queue->flush();
  EXPECT_EQ(queue->bufferCount(), 0u);
  EXPECT_FALSE(queue->copyAndDequeueBuffer());
  queue->setMaxDepth(4);
  EXPECT_EQ(queue->maxDepth(), 4);
  EXPECT_NE(queue->description().find("<ZVSampleBufferQueue: 0x"), std::string::npos);
}

}  // namespace
