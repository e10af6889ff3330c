// Bitmap contexts and the two encoders: byte orders, area-averaged scaling, clipping, JPEG
// files that decode again with their APP1 segment in place, PNG files that libpng reads back,
// and failures for folders that do not exist.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/image/BitmapContext.h"
#include "platform/image/JPEGDecoder.h"
#include "platform/image/JPEGEncoder.h"
#include "platform/image/PNGEncoder.h"
#include "tests/support/TestTools.h"

namespace {

using namespace platform::image;
namespace fs = std::filesystem;

// 4 × 2 RGB: left half red, right half blue; row 1 a little greener.
std::shared_ptr<BitmapImage> Halves() {
  auto image = BitmapImage::make(4, 2, 3);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      uint8_t* p = image->row(y).data() + x * 3;
      p[0] = x < 2 ? 200 : 0;
      p[1] = static_cast<uint8_t>(y * 40);
      p[2] = x < 2 ? 0 : 100;
    }
  return image;
}

TEST(BitmapContext, ScalesByAreaInBothByteOrders) {
  for (ByteOrder order : {ByteOrder::RGBX, ByteOrder::XRGB}) {
    auto context = BitmapContext::create(2, 1, order);
    ASSERT_TRUE(context);
    context->drawImage(*Halves(), 0, 0, 2, 1);
    const int r = order == ByteOrder::RGBX ? 0 : 1;
    // Each destination pixel averages a 2 × 2 block: green (0 + 40) / 2.
    EXPECT_EQ(context->data()[r], 200);
    EXPECT_EQ(context->data()[r + 1], 20);
    EXPECT_EQ(context->data()[4 + r + 2], 100);
    const auto image = context->makeImage();
    EXPECT_EQ(image->row(0)[4 + 2], 100);
    EXPECT_EQ(image->row(0)[3], 255);
  }
  // Enlarging repeats pixels; a rectangle partly outside is clipped.
  auto context = BitmapContext::create(3, 3, ByteOrder::RGBX);
  context->drawImage(*Halves(), -2, 0, 8, 4);  // columns 1 … 2.5 of the image show
  EXPECT_EQ(context->data()[0], 200);
  EXPECT_EQ(context->data()[4 * 2 + 2], 100);
  EXPECT_FALSE(BitmapContext::create(0, 3, ByteOrder::RGBX));
  uint8_t memory[16];
  EXPECT_FALSE(BitmapContext::createWithData(memory, 2, 2, 7, ByteOrder::RGBX));
  EXPECT_TRUE(BitmapContext::createWithData(memory, 2, 2, 8, ByteOrder::RGBX));
}

TEST(JPEGEncoder, WritesAFileThatDecodesWithItsSegment) {
  testsupport::TemporaryFolder dir;
  const fs::path path = dir.path() / "still.jpg";
  auto image = BitmapImage::make(16, 8, 4);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint8_t* p = image->row(y).data() + x * 4;
      p[0] = 250;
      p[1] = 10;
      p[2] = 10;
      p[3] = 0;
    }
  const std::string payload = "http://ns.adobe.com/xap/1.0/";
  ASSERT_EQ(JPEGEncoder::writeToFile(*image, path, 95, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size())),
            nullptr);
  const auto bytes = testsupport::ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 20u);
  // SOI, the JFIF header (APP0, 16 bytes), then the APP1 segment of length payload + 2.
  ASSERT_EQ(bytes[3], 0xE0);
  const size_t app1 = 4 + bytes[4] * 256u + bytes[5];
  EXPECT_EQ(bytes[app1], 0xFF);
  EXPECT_EQ(bytes[app1 + 1], 0xE1);
  EXPECT_EQ(bytes[app1 + 2] * 256 + bytes[app1 + 3], static_cast<int>(payload.size() + 2));
  EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(app1) + 4, bytes.begin() + static_cast<long>(app1 + 4 + payload.size())),
            payload);
  const auto decoded = JPEGDecoder::decode(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width(), 16u);
  EXPECT_EQ(decoded->height(), 8u);
  EXPECT_NEAR(decoded->row(4)[8 * 4], 250, 6);

  const auto error = JPEGEncoder::writeToFile(*image, dir.path() / "missing" / "still.jpg");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kJPEGEncoderErrorCannotCreate);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(PNGEncoder, WritesAFileLibpngReadsBack) {
  testsupport::TemporaryFolder dir;
  const fs::path path = dir.path() / "debug.PNG";
  ASSERT_EQ(PNGEncoder::writeToFile(*Halves(), path), nullptr);
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
  EXPECT_EQ(read.width, 4u);
  EXPECT_EQ(read.height, 2u);
  read.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(pixels[0], 200);
  EXPECT_EQ(pixels[3 * 4 + 3 * 3 + 2], 100);  // row 1, pixel 3, blue
  EXPECT_EQ(pixels[3 * 4 + 1], 40);

  const auto error = PNGEncoder::writeToFile(*Halves(), dir.path() / "missing" / "debug.PNG");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kPNGEncoderErrorCannotCreate);
}

}  // namespace
