// Decoded images: the sizes refused at creation and the quarter turns, checked pixel by pixel on
// an image whose every pixel is distinct, with padded rows.

#include "platform/image/BitmapImage.h"

#include <gtest/gtest.h>

using platform::image::BitmapImage;

namespace {

// 3 × 2, two samples of each pixel telling its place, rows padded to 16 bytes.
std::shared_ptr<BitmapImage> numbered(uint32_t samples) {
  auto image = BitmapImage::make(3, 2, samples, 16);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) {
      auto pixel = image->row(y).subspan(x * samples, samples);
      for (uint32_t s = 0; s < samples; ++s) pixel[s] = static_cast<uint8_t>(10 * y + x + 100 * s);
    }
  }
  return image;
}

uint8_t at(const BitmapImage& image, uint32_t x, uint32_t y, uint32_t sample = 0) {
  return image.row(y)[x * image.samplesPerPixel() + sample];
}

}  // namespace

TEST(BitmapImageTest, RefusesSizesThatCantHoldAnImage) {
  struct Case {
    uint32_t width, height, samples;
    size_t bytesPerRow;
  };
  for (const Case& c : {Case{0, 4, 4, 0}, Case{4, 0, 4, 0}, Case{4, 4, 2, 0}, Case{4, 4, 4, 15},
                        Case{65536, 65536, 4, 0}}) {
    EXPECT_EQ(BitmapImage::make(c.width, c.height, c.samples, c.bytesPerRow), nullptr)
        << c.width << "x" << c.height << " " << c.samples << " " << c.bytesPerRow;
  }
  const auto packed = BitmapImage::make(5, 3, 3);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->bytesPerRow(), 15u);
  EXPECT_EQ(packed->pixels().size(), 45u);
}

TEST(BitmapImageTest, QuarterTurnsMovePixelsAndSwapTheSides) {
  for (uint32_t samples : {1u, 4u}) {
    const auto image = numbered(samples);
    const auto clockwise = image->rotated90(true);
    const auto counter = image->rotated90(false);
    ASSERT_NE(clockwise, nullptr);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(clockwise->width(), 2u);
    EXPECT_EQ(clockwise->height(), 3u);
    EXPECT_EQ(clockwise->bytesPerRow(), 2u * samples);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 3; ++x) {
        for (uint32_t s = 0; s < samples; ++s) {
          // Clockwise: the left column becomes the top row, read bottom to top.
          EXPECT_EQ(at(*clockwise, 1 - y, x, s), at(*image, x, y, s));
          EXPECT_EQ(at(*counter, y, 2 - x, s), at(*image, x, y, s));
        }
      }
    }
    // Four turns give the image back.
    auto turned = image;
    for (int i = 0; i < 4; ++i) turned = turned->rotated90(true);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(at(*turned, x, y), at(*image, x, y));
    }
  }
}
