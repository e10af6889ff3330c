// JPEG stills made by libjpeg in the test: decoded pixels land where they were drawn (colour and
// grey files), the size read from the header alone, and the bytes that are no JPEG, a broken
// header and a file cut short.

#include "platform/image/JPEGDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ImageFixtures.h"

using platform::image::JPEGDecoder;
using platform::image::PixelSize;

namespace {

void expectNear(uint8_t actual, int expected, const char* what, uint32_t x, uint32_t y) {
  EXPECT_LE(std::abs(int(actual) - expected), 6) << what << " at " << x << "," << y;
}

}  // namespace

TEST(JPEGDecoderTest, DecodesColourAndGreyToRGBAWithPixelsInPlace) {
  for (bool grey : {false, true}) {
    const auto jpeg = testsupport::MakeJPEG(24, 16, grey);
    platform::ErrorPtr error;
    const auto image = JPEGDecoder::decode(jpeg, &error);
    ASSERT_NE(image, nullptr) << platform::describeError(error);
    EXPECT_EQ(image->width(), 24u);
    EXPECT_EQ(image->height(), 16u);
    EXPECT_EQ(image->samplesPerPixel(), 4u);
    for (uint32_t y : {2u, 13u}) {
      for (uint32_t x : {2u, 21u}) {
        const auto pixel = image->row(y).subspan(x * 4, 4);
        expectNear(pixel[0], x * 8, "red", x, y);
        if (!grey) {
          expectNear(pixel[1], y * 8, "green", x, y);
          expectNear(pixel[2], 255 - x * 8, "blue", x, y);
        } else {
          EXPECT_EQ(pixel[1], pixel[0]);
        }
        EXPECT_EQ(pixel[3], 255);
      }
    }
  }
}

TEST(JPEGDecoderTest, ReadsTheSizeFromTheHeaderAlone) {
  const auto jpeg = testsupport::MakeJPEG(5760 / 16, 2880 / 16);
  // The frame header sits well inside the first kilobyte: the rest is not needed.
  const std::vector<uint8_t> head(jpeg.begin(), jpeg.begin() + 700);
  EXPECT_EQ(JPEGDecoder::readSize(head), (PixelSize{360, 180}));
  EXPECT_EQ(JPEGDecoder::readSize(jpeg), (PixelSize{360, 180}));
}

TEST(JPEGDecoderTest, BadBytesGiveErrorsNotImages) {
  const auto jpeg = testsupport::MakeJPEG(32, 32);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t code;
  };
  std::vector<uint8_t> brokenHeader(jpeg.begin(), jpeg.begin() + 40);  // stops inside the tables
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Case& c : {Case{"empty", {}, platform::image::kJPEGDecoderErrorNotAJPEG},
                        Case{"png", png, platform::image::kJPEGDecoderErrorNotAJPEG},
                        Case{"broken header", brokenHeader, platform::image::kJPEGDecoderErrorCorrupt}}) {
    platform::ErrorPtr error;
    EXPECT_EQ(JPEGDecoder::decode(c.bytes, &error), nullptr) << c.name;
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(error->domain(), platform::image::kJPEGDecoderErrorDomain);
    EXPECT_EQ(error->code(), c.code) << c.name;
    EXPECT_FALSE(JPEGDecoder::readSize(c.bytes).has_value()) << c.name;
  }
}

TEST(JPEGDecoderTest, AFileCutShortKeepsItsTopRows) {
  const auto jpeg = testsupport::MakeJPEG(64, 64);
  const std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  platform::ErrorPtr error;
  const auto image = JPEGDecoder::decode(half, &error);
  ASSERT_NE(image, nullptr) << platform::describeError(error);
  EXPECT_EQ(image->height(), 64u);
  expectNear(image->row(1)[20 * 4], 20 * 8, "red", 20, 1);
}
