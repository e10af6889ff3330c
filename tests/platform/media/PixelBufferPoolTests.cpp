#include "platform/media/PixelBufferPool.h"

#include <gtest/gtest.h>

namespace platform::media {
namespace {

PixelBufferAttributes attributes(int32_t width, int32_t height, FourCharCode format = kPixelFormatType422YpCbCr8) {
  PixelBufferAttributes a;
  a.pixelFormatType = format;
  a.width = width;
  a.height = height;
  return a;
}

TEST(PixelBufferTest, TwoVuyRowsAreAlignedAndHoldTwoBytesAPixel) {
  int32_t status = -1;
  const PixelBufferPtr buffer = PixelBuffer::create(attributes(1922, 2), &status);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(buffer->bytesPerRow(), 3904u);  // 3844 rounded up to 64
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->baseAddress()) % PixelBuffer::kRowAlignment, 0u);
  EXPECT_EQ(buffer->dataSize(), 3904u * 2);
}

TEST(PixelBufferTest, RefusesWhatTwoVuyCannotHold) {
  struct Case {
    PixelBufferAttributes attributes;
    int32_t status;
  };
  const Case cases[] = {
      {attributes(321, 240), kPixelBufferInvalidSizeErr},
      {attributes(0, 240), kPixelBufferInvalidSizeErr},
      {attributes(320, -1), kPixelBufferInvalidSizeErr},
      {attributes(320, 240, fourCharCode("BGRA")), kPixelBufferInvalidPixelFormatErr},
  };
  for (const Case& c : cases) {
    int32_t status = 0;
    EXPECT_FALSE(PixelBuffer::create(c.attributes, &status));
    EXPECT_EQ(status, c.status);
  }
}

TEST(PixelBufferPoolTest, ReusesABufferOnceItsLastUserLetsGo) {
  auto pool = PixelBufferPool::create(attributes(64, 16));
  ASSERT_TRUE(pool);
  PixelBufferPtr first = pool->createPixelBuffer();
  PixelBuffer* firstAddress = first.get();
  PixelBufferPtr second = pool->createPixelBuffer();
  EXPECT_NE(second.get(), firstAddress);
  EXPECT_EQ(pool->bufferCount(), 2u);
  first.reset();
  PixelBufferPtr third = pool->createPixelBuffer();
  EXPECT_EQ(third.get(), firstAddress);
  EXPECT_EQ(pool->bufferCount(), 2u);
  // A flushed pool forgets its buffers; one still held stays usable.
  pool->flush();
  EXPECT_EQ(pool->bufferCount(), 0u);
  EXPECT_EQ(third->width(), 64);
}

TEST(PixelBufferPoolTest, RefusesAttributesNoBufferCanHave) {
  int32_t status = 0;
  EXPECT_FALSE(PixelBufferPool::create(attributes(3, 3), &status));
  EXPECT_EQ(status, kPixelBufferInvalidSizeErr);
}

}  // namespace
}  // namespace platform::media
