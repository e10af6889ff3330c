/*
 * Checks how pixel buffers are laid out in memory and how a pool hands them out again. Sizes and
 * formats are validated on creation, with the reason returned through a status pointer. Rows are
 * padded to the alignment, and a pool gives out an old buffer only when nobody else holds it.
 */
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
  // Starts at a value other than 0, so that the check below proves create wrote it on success.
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
  // The 4:2:2 format refuses an odd width because two pixels share one chroma pair. The bi-planar
  // format does take odd sizes, 65 x 33 in the next test, so 16385 is refused for being too large.
  const Case cases[] = {
      {attributes(321, 240), kPixelBufferInvalidSizeErr},
      {attributes(0, 240), kPixelBufferInvalidSizeErr},
      {attributes(320, -1), kPixelBufferInvalidSizeErr},
      {attributes(320, 240, fourCharCode("y420")), kPixelBufferInvalidPixelFormatErr},
      {attributes(0, 240, kPixelFormatType32BGRA), kPixelBufferInvalidSizeErr},
      {attributes(16385, 2, kPixelFormatType420YpCbCr8BiPlanarFullRange), kPixelBufferInvalidSizeErr},
  };
  for (const Case& c : cases) {
    int32_t status = 0;
    EXPECT_FALSE(PixelBuffer::create(c.attributes, &status));
    EXPECT_EQ(status, c.status);
  }
}

// Plane sizes and strides of each format; the chroma plane of an odd-sized 4:2:0 buffer rounds up.
TEST(PixelBufferTest, LaysOutThePlanesOfEachFormat) {
  // A packed format counts 0 planes, yet plane 0 still reports the whole picture; unused second
  // entries are 0.
  struct Case {
    FourCharCode format;
    int32_t width, height;
    size_t planeCount;
    int32_t planeWidths[2], planeHeights[2];
    size_t strides[2];
  };
  // 17 BGRA pixels take 68 bytes, padded to 128. For 65 x 33 the chroma plane has 33 x 17 pairs,
  // and 33 pairs of two bytes make 66, again padded to 128.
  const Case cases[] = {
      {kPixelFormatType32BGRA, 17, 3, 0, {17, 0}, {3, 0}, {128, 0}},
      {kPixelFormatType420YpCbCr8BiPlanarVideoRange, 64, 32, 2, {64, 32}, {32, 16}, {64, 64}},
      {kPixelFormatType420YpCbCr8BiPlanarFullRange, 65, 33, 2, {65, 33}, {33, 17}, {128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fourCharCodeString(c.format));
    PixelBufferPtr buffer = PixelBuffer::create(attributes(c.width, c.height, c.format));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->planeCount(), c.planeCount);
    size_t expectedSize = 0;
    for (size_t p = 0; p < 2; ++p) {
      EXPECT_EQ(buffer->widthOfPlane(p), c.planeWidths[p]);
      EXPECT_EQ(buffer->heightOfPlane(p), c.planeHeights[p]);
      EXPECT_EQ(buffer->bytesPerRowOfPlane(p), c.strides[p]);
      expectedSize += c.strides[p] * static_cast<size_t>(c.planeHeights[p]);
    }
    EXPECT_EQ(buffer->dataSize(), expectedSize);
    EXPECT_EQ(buffer->baseAddressOfPlane(0), buffer->baseAddress());
    if (c.planeCount == 2) {
      // The chroma plane follows the luma rows directly: 128 * 33 = 4224 bytes on. It is aligned
      // because the stride is a multiple of the alignment.
      EXPECT_EQ(buffer->baseAddressOfPlane(1), buffer->baseAddress() + c.strides[0] * c.height);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->baseAddressOfPlane(1)) % PixelBuffer::kRowAlignment, 0u);
    }
    EXPECT_EQ(buffer->baseAddressOfPlane(2), nullptr);
  }
}

TEST(PixelBufferPoolTest, ReusesABufferOnceItsLastUserLetsGo) {
  auto pool = PixelBufferPool::create(attributes(64, 16));
  ASSERT_TRUE(pool);
  PixelBufferPtr first = pool->createPixelBuffer();
  // Only the address is kept, since a second reference would stop the pool from reusing the buffer
  // after the reset below.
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
  // The test's own reference keeps the buffer alive after the pool has dropped it.
  EXPECT_EQ(third->width(), 64);
}

TEST(PixelBufferPoolTest, RefusesAttributesNoBufferCanHave) {
  int32_t status = 0;
  // The attributes are checked when the pool is made, not when the first buffer is asked for.
  EXPECT_FALSE(PixelBufferPool::create(attributes(3, 3), &status));
  EXPECT_EQ(status, kPixelBufferInvalidSizeErr);
}

}  // namespace
}  // namespace platform::media
