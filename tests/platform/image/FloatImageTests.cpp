// The eager float image: bytes in and out in both byte orders, cropping that keeps coordinates,
// the vertical mirror, and views too short for the size.

#include "platform/image/FloatImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using platform::image::ByteOrder;
using platform::image::Extent;
using platform::image::FloatImage;

// 3 × 2 pixels of distinct bytes, rows padded to 16 bytes.
std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> bytes(32, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i) bytes[static_cast<size_t>(y * 16 + i)] = static_cast<uint8_t>(10 * y + i);
  return bytes;
}

TEST(FloatImage, BytesRoundTripInBothOrders) {
  const auto bytes = Pixels();
  for (ByteOrder order : {ByteOrder::RGBX, ByteOrder::XRGB}) {
    const FloatImage image = FloatImage::fromBytes(bytes, 3, 2, 16, order);
    ASSERT_EQ(image.extent(), (Extent{0, 0, 3, 2}));
    std::vector<uint8_t> out(32, 0xEE);
    ASSERT_TRUE(image.toBytes(out, 16, order));
    EXPECT_EQ(out, bytes);
  }
  // The fourth byte first: pixel 1 of row 1 is bytes 14, 15, 16, 17 → A 14, then R G B.
  const FloatImage xrgb = FloatImage::fromBytes(bytes, 3, 2, 16, ByteOrder::XRGB);
  const float* p = xrgb.row(1) + 4;
  EXPECT_FLOAT_EQ(p[0], 15 / 255.0f);
  EXPECT_FLOAT_EQ(p[3], 14 / 255.0f);
  // A skipped fourth byte reads as opaque.
  EXPECT_FLOAT_EQ(FloatImage::fromBytes(bytes, 3, 2, 16, ByteOrder::RGBX, true).row(0)[3], 1.0f);
}

TEST(FloatImage, ShortViewsAndOutOfRangeValues) {
  const auto bytes = Pixels();
  // The last row needs only its own pixels, not a whole stride.
  EXPECT_FALSE(FloatImage::fromBytes(std::span(bytes).first(28), 3, 2, 16).empty());
  EXPECT_TRUE(FloatImage::fromBytes(std::span(bytes).first(27), 3, 2, 16).empty());
  EXPECT_TRUE(FloatImage::fromBytes(bytes, 3, 2, 8).empty());
  EXPECT_TRUE(FloatImage::fromBytes(bytes, 0, 2, 16).empty());

  FloatImage image(Extent{0, 0, 1, 1});
  image.row(0)[0] = 2.0f;
  image.row(0)[1] = -1.0f;
  image.row(0)[2] = std::nanf("");
  image.row(0)[3] = 0.5f;
  std::vector<uint8_t> out(4);
  ASSERT_TRUE(image.toBytes(out, 4));
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 0, 0, 128}));
  EXPECT_FALSE(image.toBytes(std::span(out).first(3), 4));
}

TEST(FloatImage, CropKeepsCoordinatesAndMirrorTurnsRows) {
  FloatImage image(Extent{0, 0, 4, 3});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.row(y)[x * 4] = static_cast<float>(10 * y + x);

  const FloatImage crop = image.cropped(Extent{1, 1, 10, 1});
  ASSERT_EQ(crop.extent(), (Extent{1, 1, 3, 1}));
  EXPECT_EQ(crop.row(0)[0], 11);
  EXPECT_EQ(crop.row(0)[8], 13);
  // Cropping again works in the same coordinates.
  const FloatImage again = crop.cropped(Extent{2, 0, 1, 5});
  ASSERT_EQ(again.extent(), (Extent{2, 1, 1, 1}));
  EXPECT_EQ(again.row(0)[0], 12);
  EXPECT_TRUE(image.cropped(Extent{4, 0, 2, 2}).empty());
  EXPECT_TRUE(image.cropped(Extent{0, 0, 0, 2}).empty());

  const FloatImage mirrored = crop.translatedTo(5, 7).mirroredVertically();
  EXPECT_EQ(mirrored.extent(), (Extent{5, 7, 3, 1}));
  const FloatImage flipped = image.mirroredVertically();
  EXPECT_EQ(flipped.row(0)[4], 21);
  EXPECT_EQ(flipped.row(2)[4], 1);
}

}  // namespace
