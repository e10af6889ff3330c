/*
 * Compares a converter from three planes to packed two-byte pixels with libswscale, byte for byte.
 * Pictures of seeded noise go through both, and the results are matched row by row because the
 * converter's output has padded rows and the reference is tightly packed. A second test covers the
 * sizes the converter declines, for which it leaves the destination untouched.
 */
#include "platform/media/TwoVuyConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/StreamFixtures/FFmpegReferenceDecoder.h"
#include "platform/media/DecompressionSession.h"

namespace platform::media {
namespace {

using zelvo::fixtures::FFmpegReferenceDecoder;

// Noise in every plane, so any wrong chroma row, weight or rounding shows; rows padded as a
// decoder pads them.
struct Picture {
  int width, height;
  int strides[3];
  std::vector<uint8_t> planes[3];

  // Chroma planes have half the width and height, rounded up so that an odd size still covers its
  // last column and row. The seed fixes the noise, so a failure can be repeated.
  Picture(int w, int h, uint32_t seed) : width(w), height(h) {
    std::mt19937 random(seed);
    const int rows[3] = {h, (h + 1) / 2, (h + 1) / 2};
    strides[0] = w + 32;
    strides[1] = strides[2] = (w + 1) / 2 + 16;
    for (int p = 0; p < 3; ++p) {
      planes[p].resize(static_cast<size_t>(strides[p]) * rows[p]);
      for (uint8_t& v : planes[p]) v = static_cast<uint8_t>(random());
    }
  }
  // The view borrows the plane pointers, so the picture has to outlive its use.
  TwoVuyConverter::Planes view() const {
    return {planes[0].data(), planes[1].data(), planes[2].data(), strides[0], strides[1], strides[2]};
  }
};

TEST(TwoVuyConverterTest, GivesLibswscalesBytesForEverySizeItHandles) {
  struct Size {
    int width, height;
  };
  // Small and odd-looking sizes, the first heights it takes, and the cameras' sizes (large ones
  // are split into bands).
  const Size sizes[] = {{2, 8}, {6, 10}, {14, 12}, {30, 16}, {130, 34}, {320, 240}, {1920, 1080}, {3840, 2160}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ASSERT_TRUE(TwoVuyConverter::handles(size.width, size.height));
    // The seed comes from the size, so sizes get different noise that is the same on each run; 2x8
    // gives 2 × 31 + 8 = 70.
    const Picture picture(size.width, size.height, static_cast<uint32_t>(size.width * 31 + size.height));
    const uint8_t* planes[3] = {picture.planes[0].data(), picture.planes[1].data(), picture.planes[2].data()};
    // The reference uses the decompression session's own scaler flags, since other flags could
    // filter differently and change the bytes.
    const std::vector<uint8_t> expected = FFmpegReferenceDecoder::convertPlanarPicture(
        planes, picture.strides, size.width, size.height, DecompressionSession::scalerFlags());
    const size_t row = static_cast<size_t>(size.width) * 2;
    ASSERT_EQ(expected.size(), row * size.height);
    // Destination rows padded too, and the padding left alone.
    const size_t stride = row + 64;
    // Filled with a marker so stray writes show. For width 2 a row is 4 bytes and the stride 68,
    // so byte 4 of a row must still be 0xAB.
    std::vector<uint8_t> out(stride * size.height, 0xAB);
    TwoVuyConverter::convert(picture.view(), size.width, size.height, out.data(), stride);
    for (int y = 0; y < size.height; ++y) {
      // Stops at the first differing row, so one mistake does not produce thousands of failures on
      // the large pictures.
      ASSERT_EQ(0, std::memcmp(out.data() + y * stride, expected.data() + y * row, row)) << "row " << y;
      ASSERT_EQ(out[y * stride + row], 0xAB) << "row " << y;
    }
  }
}

// Accepted sizes have an even width and an even height of at least 8. The cases fail one condition
// at a time: height 6 or 2 is too small, 63 and 15 are odd, and a width of 0 is empty.
TEST(TwoVuyConverterTest, RefusesSizesWhereLibswscaleFiltersOtherwise) {
  const struct {
    int width, height;
    bool handled;
  } cases[] = {{64, 8, true}, {64, 6, false}, {64, 2, false}, {63, 16, false}, {64, 15, false}, {0, 16, false}};
  for (const auto& c : cases) EXPECT_EQ(TwoVuyConverter::handles(c.width, c.height), c.handled) << c.width << "x" << c.height;
  // A refused size writes nothing.
  const Picture picture(64, 6, 1);
  // Large enough for a full 64x6 result, so a conversion that went ahead would overwrite the
  // marker visibly.
  std::vector<uint8_t> out(64 * 2 * 6, 0xAB);
  TwoVuyConverter::convert(picture.view(), 64, 6, out.data(), 128);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xAB));
}

}  // namespace
}  // namespace platform::media
