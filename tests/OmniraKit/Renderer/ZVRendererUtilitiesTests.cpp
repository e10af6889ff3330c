/*
 * Pixel buffers go in and wrapped GPU textures come out, with both outcomes checked. A returned
 * error means failure and a null one success, so the first test compares domain, code and text row
 * by row, while the second reads the usages, sizes and formats of the textures. Both tests read a
 * buffer's lock count after the call, which must be back at zero even when wrapping fails.
 */
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

#include <gtest/gtest.h>

#include "OmniraKit/Renderer/ZVTextureManager.h"

namespace {

platform::media::PixelBufferPtr buffer(platform::media::FourCharCode format, int32_t width, int32_t height) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = format;
  a.width = width;
  a.height = height;
  return platform::media::PixelBuffer::create(a);
}

TEST(ZVRendererUtilities, ErrorsOfTheMissingAndTheUnwrappable) {
  auto manager = ZVTextureManager::initWithDevice(platform::gpu::Device::createSystemDefault());
  struct Case {
    platform::media::PixelBufferPtr buffer;
    bool withManager;
    const char* domain;
    int64_t code;
    const char* description;
  };
  const Case cases[] = {
      {nullptr, true, "ZVRendererUtilities", 11, "No pixelBuffer"},
      {nullptr, false, "ZVRendererUtilities", 11, "No pixelBuffer"},  // the buffer is checked first
      {buffer(platform::media::kPixelFormatType32BGRA, 8, 8), false, "ZVRendererUtilities", 14, "No texture manager"},
      // Two bytes a pixel cannot be viewed as four.
      {buffer(platform::media::kPixelFormatType422YpCbCr8, 8, 8), true, "ZVSphericalRenderBuffer", 13,
       "textureRGB failed to create"},
  };
  for (const Case& c : cases) {
    ZVTexturePtr first, second;
    platform::ErrorPtr error =
        ZVRendererUtilities::createTexturesFromPixelBuffer(c.buffer, c.withManager ? manager : nullptr, &first, &second);
    ASSERT_TRUE(error) << c.description;
    EXPECT_EQ(error->domain(), c.domain);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->localizedDescription(), c.description);
    // A failed call must leave the output empty, so callers cannot pick up a half-made result.
    EXPECT_FALSE(first);
    // Rows without a buffer have no lock count to read.
    if (c.buffer) {
      EXPECT_EQ(c.buffer->lockCount(), 0) << "left locked";
    }
  }
}

TEST(ZVRendererUtilities, WrapsThePlanesOfABuffer) {
  auto manager = ZVTextureManager::initWithDevice(platform::gpu::Device::createSystemDefault());
  auto yuv = buffer(platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange, 64, 30);
  ZVTexturePtr y, cbcr;
  ASSERT_FALSE(ZVRendererUtilities::createTexturesFromPixelBuffer(yuv, manager, &y, &cbcr));
  ASSERT_TRUE(y && cbcr);
  EXPECT_EQ(y->usage(), ZVTextureUsageYImage);
  EXPECT_EQ(y->texture()->width(), 64u);
  EXPECT_EQ(cbcr->usage(), ZVTextureUsageCbCrImage);
  // The chroma plane is half the luma size both ways, so 64 x 30 gives 32 x 15.
  EXPECT_EQ(cbcr->texture()->width(), 32u);
  EXPECT_EQ(cbcr->texture()->height(), 15u);
  EXPECT_EQ(yuv->lockCount(), 0);

  auto bgra = buffer(platform::media::kPixelFormatType32BGRA, 16, 4);
  // A one-plane buffer fills only the first output. The second starts as a real texture because,
  // had it started null, a reset to null would look the same as no write at all.
  ZVTexturePtr rgb, untouched = manager->getTextureWithUsage(1, 2, 2);
  const ZVTexturePtr sentinel = untouched;
  ASSERT_FALSE(ZVRendererUtilities::createTexturesFromPixelBuffer(bgra, manager, &rgb, &untouched));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->usage(), ZVTextureUsageRGBImage);
  EXPECT_EQ(rgb->texture()->pixelFormat(), platform::gpu::PixelFormat::RGBA8Unorm);
  EXPECT_EQ(untouched, sentinel);
}

}  // namespace
