/*
 * Checks how media samples are built, refused, annotated and queued. A sample wraps either a block
 * of bytes or a pixel buffer; a refused creation gives a null pointer, with the reason in a status
 * out-parameter. The queue tests get their input from one helper, so those samples differ in
 * timing but not in picture size. Times are mostly counts of 1/90000 s, in which 3003 ticks last
 * 1001/30000 s, one frame at about 29.97 fps.
 */
#include "platform/media/SampleBuffer.h"

#include <gtest/gtest.h>

#include "platform/media/BufferQueue.h"

namespace platform::media {
namespace {

// The timing fields are filled in the order duration, presentation time, decode time, and the
// decode time is left invalid. The format description is made from the same image because
// createReadyWithImageBuffer refuses one that does not match its picture.
SampleBufferPtr imageSample(int64_t pts, int64_t duration = 3003) {
  PixelBufferAttributes a;
  a.width = 16;
  a.height = 2;
  PixelBufferPtr image = PixelBuffer::create(a);
  const SampleTimingInfo timing{Time::make(duration, 90000), Time::make(pts, 90000), Time::invalid()};
  return SampleBuffer::createReadyWithImageBuffer(image, VideoFormatDescription::createForImageBuffer(*image), timing);
}

TEST(SampleBufferTest, WrapsDataWithoutCopyingAndKeepsItsTiming) {
  const uint8_t bytes[] = {0, 0, 0, 2, 0x65, 0x88};
  // The block points at `bytes` instead of copying it, so the array has to outlive both the block
  // and the sample made from it.
  const BlockBufferPtr block = BlockBuffer::createWithMemoryBlock(bytes, sizeof bytes);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->data(), bytes);
  const SampleTimingInfo timing{Time::make(3003, 90000), Time::make(900000, 90000), Time::invalid()};
  const size_t size = sizeof bytes;
  // Starts at a value other than 0, so the check below proves that create wrote the status on
  // success too.
  int32_t status = -1;
  const SampleBufferPtr sample = SampleBuffer::create(block, nullptr, 1, std::span(&timing, 1), std::span(&size, 1), &status);
  ASSERT_TRUE(sample);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sample->totalSampleSize(), sizeof bytes);
  EXPECT_DOUBLE_EQ(sample->presentationTimeStamp().seconds(), 10.0);
  EXPECT_FALSE(sample->decodeTimeStamp().isValid());
  // The end is presentation time plus duration: 900000 + 3003 = 903003 ticks.
  EXPECT_EQ(sample->outputEndTime(), Time::make(903003, 90000));
}

TEST(SampleBufferTest, RefusesMissingOrInconsistentParts) {
  const uint8_t bytes[4] = {};
  const BlockBufferPtr block = BlockBuffer::createWithMemoryBlock(bytes, 4);
  // The block holds 4 bytes but the single size entry claims 3, so the sizes do not account for
  // the data.
  const size_t wrongSize = 3;
  int32_t status = 0;
  EXPECT_FALSE(SampleBuffer::create(nullptr, nullptr, 1, {}, {}, &status));
  EXPECT_EQ(status, kSampleBufferRequiredParameterMissingErr);
  EXPECT_FALSE(SampleBuffer::create(block, nullptr, 1, {}, std::span(&wrongSize, 1), &status));
  EXPECT_EQ(status, kSampleBufferInvalidEntryCountErr);
  EXPECT_FALSE(BlockBuffer::createWithMemoryBlock(nullptr, 4, &status));
  EXPECT_EQ(status, kBlockBufferBadPointerParameterErr);

  PixelBufferAttributes a;
  a.width = 16;
  a.height = 2;
  PixelBufferPtr image = PixelBuffer::create(a);
  // Only the width differs, 16 against 32, which is enough for the other picture's description to
  // be refused.
  a.width = 32;
  PixelBufferPtr other = PixelBuffer::create(a);
  EXPECT_FALSE(SampleBuffer::createReadyWithImageBuffer(image, VideoFormatDescription::createForImageBuffer(*other), {}, &status));
  EXPECT_EQ(status, kSampleBufferInvalidMediaFormatErr);
}

TEST(SampleBufferTest, AttachmentsAreSetReplacedAndRemovedWithTheirMode) {
  SampleBufferPtr sample = imageSample(0);
  sample->setAttachment("rotation", Value(uint64_t{90}), AttachmentMode::ShouldPropagate);
  // Setting a dictionary merges it in: "rotation" goes from 180 over the earlier 90 and takes the
  // new mode as well, while "other" is added.
  sample->setAttachments(Value::dictionary({{"rotation", Value(uint64_t{180})}, {"other", Value(true)}}),
                         AttachmentMode::ShouldNotPropagate);
  // Preset to the opposite of the expected mode, so the check fails if attachment() leaves it
  // unwritten.
  AttachmentMode mode = AttachmentMode::ShouldPropagate;
  const Value* rotation = sample->attachment("rotation", &mode);
  ASSERT_TRUE(rotation);
  EXPECT_EQ(rotation->toUInt64(), 180u);
  EXPECT_EQ(mode, AttachmentMode::ShouldNotPropagate);
  sample->removeAttachment("rotation");
  EXPECT_FALSE(sample->attachment("rotation"));
  EXPECT_TRUE(sample->attachment("other"));
}

TEST(BufferQueueTest, KeepsArrivalOrderAndReportsItsContents) {
  auto queue = BufferQueue::createForUnsortedSampleBuffers(0);
  // An empty queue has no earliest time, hence invalid, but its duration is a valid zero.
  EXPECT_FALSE(queue->minPresentationTimeStamp().isValid());
  EXPECT_EQ(queue->duration(), Time::zero());
  // Presentation times arrive out of order (9009, 3003, 6006), so sorting by time would show in
  // the dequeue checks. The third sample lasts twice as long as the others.
  const SampleBufferPtr a = imageSample(9009);
  const SampleBufferPtr b = imageSample(3003);
  const SampleBufferPtr c = imageSample(6006, 6006);
  for (const auto& s : {a, b, c}) EXPECT_EQ(queue->enqueue(s), 0);
  EXPECT_EQ(queue->enqueue(nullptr), kBufferQueueRequiredParameterMissingErr);
  EXPECT_EQ(queue->bufferCount(), 3u);
  // The extremes go by presentation time, not by position: the minimum belongs to the second
  // buffer and the maximum to the first.
  EXPECT_EQ(queue->minPresentationTimeStamp(), Time::make(3003, 90000));
  EXPECT_EQ(queue->maxPresentationTimeStamp(), Time::make(9009, 90000));
  // This is the sum of the durations, 3003 + 3003 + 6006 = 12012, not the span from the earliest
  // start to the latest end, which would be 9009.
  EXPECT_EQ(queue->duration(), Time::make(12012, 90000));
  // head() leaves the buffer in place, so the first dequeue returns the same one.
  EXPECT_EQ(queue->head(), a);
  EXPECT_EQ(queue->dequeueAndRetain(), a);
  EXPECT_EQ(queue->dequeueAndRetain(), b);
  // One buffer is still queued here, so reset has something to drop.
  queue->reset();
  EXPECT_EQ(queue->bufferCount(), 0u);
  EXPECT_FALSE(queue->dequeueAndRetain());
}

// A capacity of 1 takes one buffer and answers the second with an error. The test above passes 0
// and queues three, so 0 does not mean room for none.
TEST(BufferQueueTest, ACapacityRefusesTheBufferBeyondIt) {
  auto queue = BufferQueue::createForUnsortedSampleBuffers(1);
  EXPECT_EQ(queue->enqueue(imageSample(0)), 0);
  EXPECT_EQ(queue->enqueue(imageSample(1)), kBufferQueueFullErr);
}

}  // namespace
}  // namespace platform::media
