#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/Image.h"
#include "platform/ui/ImageShadow.h"

namespace {

using platform::Color;
using platform::ImageShadow;
using platform::Size;
using platform::image::BitmapImage;

// An opaque picture of one colour.
std::shared_ptr<BitmapImage> solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  auto picture = BitmapImage::make(width, height, 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = picture->row(y).data() + x * 4;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  return picture;
}

const uint8_t* pixel(const BitmapImage& image, uint32_t x, uint32_t y) { return image.row(y).data() + x * 4; }

TEST(ImageShadow, PadsByTwiceTheBlurAndOffsetOnEachAxis) {
  struct Case {
    double blur, dx, dy;
    Size padded;  // of a 20 × 10 picture
  };
  const Case cases[] = {
      {3, 2, -2, {30, 12}},    // 10 wider, 2 taller: drawn 5 and 1 in
      {0, 0, 0, {20, 10}},
      {2, -5, 1, {26, 16}},    // the padding's size, whichever way the offset goes
      {1.25, 0, 0, {22, 12}},  // cut to whole numbers
  };
  for (const Case& c : cases) {
    const ImageShadow shadow{Color::black(), c.blur, c.dx, c.dy};
    EXPECT_EQ(shadow.paddedSize({20, 10}), c.padded) << c.blur << " " << c.dx << " " << c.dy;
    const auto drawn = shadow.draw(*solid(20, 10, 255, 0, 0));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->width(), uint32_t(c.padded.width));
    EXPECT_EQ(drawn->height(), uint32_t(c.padded.height));
  }
  platform::Image glyph;
  glyph.name = "Keyframe";
  const auto image = glyph.imageWithShadowColor(std::nullopt, 3, 2, -2);
  ASSERT_TRUE(image.shadow);
  EXPECT_EQ(image.shadow->color, Color::black());
  EXPECT_EQ(image.shadow->padding(), (Size{10, 2}));
}

TEST(ImageShadow, ThePictureSitsInTheMiddleAndItsShadowIsMovedByTheOffset) {
  // No blur: a hard shadow 3 to the right and 2 up (rows run down in the bitmap).
  const ImageShadow shadow{Color{0, 0, 1, 1}, 0, 3, 2};
  const auto drawn = shadow.draw(*solid(4, 4, 255, 0, 0));
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->width(), 10u);
  ASSERT_EQ(drawn->height(), 8u);
  auto colourAt = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = pixel(*drawn, x, y);
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};
  EXPECT_EQ(colourAt(3, 2), red);    // the picture: 3 in from the left, 2 from the top
  EXPECT_EQ(colourAt(6, 5), red);
  EXPECT_EQ(colourAt(7, 0), blue);   // the shadow: from (6, 0) to (9, 3), under the picture
  EXPECT_EQ(colourAt(9, 3), blue);
  EXPECT_EQ(colourAt(6, 1), blue);
  EXPECT_EQ(colourAt(2, 2), none);
  EXPECT_EQ(colourAt(7, 6), none);
}

TEST(ImageShadow, TheBlurSpreadsTheShadowEvenlyWithinItsReachAndKeepsItsWeight) {
  // A 2 × 2 picture with a half-transparent black shadow blurred by 3, moved 5 right: the shadow
  // (columns 13 and 14, rows 3 and 4 before the blur) stays clear of the picture (8 and 9).
  const ImageShadow shadow{Color{0, 0, 0, 0.5}, 3, 5, 0};
  const auto drawn = shadow.draw(*solid(2, 2, 255, 255, 255));
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->width(), 18u);
  ASSERT_EQ(drawn->height(), 8u);
  auto alpha = [&](uint32_t x, uint32_t y) { return int(pixel(*drawn, x, y)[3]); };
  EXPECT_EQ(alpha(8, 3), 255);
  EXPECT_LT(alpha(13, 3), 128);  // no longer solid
  EXPECT_GT(alpha(13, 3), alpha(15, 3));
  EXPECT_GT(alpha(15, 3), alpha(16, 3));
  EXPECT_GT(alpha(16, 3), 0);
  EXPECT_EQ(alpha(12, 3), alpha(15, 3));  // even on both sides and above and below
  EXPECT_EQ(alpha(13, 2), alpha(13, 5));
  EXPECT_EQ(alpha(10, 3), 0);             // beyond the blur's reach
  double weight = 0;
  for (uint32_t y = 0; y < drawn->height(); ++y)
    for (uint32_t x = 10; x < drawn->width(); ++x) {
      weight += alpha(x, y) / 255.0;
      EXPECT_EQ(pixel(*drawn, x, y)[0], 0);
    }
  EXPECT_NEAR(weight, 4 * 0.5, 0.15);  // nothing of the shadow is cut off by the padding
}

TEST(ImageShadow, ValuesThatAreNotFiniteGiveNoImage) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const auto picture = solid(2, 2, 0, 0, 0);
  for (const ImageShadow& shadow : {ImageShadow{Color::black(), nan, 0, 0}, ImageShadow{Color::black(), 0, inf, 0},
                                    ImageShadow{Color::black(), 1e12, 0, 0}, ImageShadow{Color{nan, 0, 0, 1}, 1, 0, 0}})
    EXPECT_EQ(shadow.draw(*picture), nullptr);
  // A negative blur pads by its formula and blurs nothing.
  const auto drawn = ImageShadow{Color::black(), -1, 2, 0}.draw(*picture);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->width(), 4u);
  EXPECT_EQ(drawn->height(), 4u);
  EXPECT_EQ(pixel(*drawn, 3, 1)[3], 255);  // the hard shadow beside the picture
}

}  // namespace
