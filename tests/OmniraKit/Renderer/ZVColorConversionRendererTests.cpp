// The colour-conversion renderer's plane textures: kept from a bi-planar buffer, left alone for
// a single-plane one.

#include "OmniraKit/Renderer/ZVColorConversionRenderer.h"

#include <gtest/gtest.h>

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelBufferAttributes;

// The format decides the plane count, so this one helper serves the two-plane case and the
// one-plane cases alike. Pixel bytes are not filled in here; a test writes the ones it checks.
platform::media::PixelBufferPtr Buffer(platform::media::FourCharCode format, int32_t width, int32_t height) {
  PixelBufferAttributes attributes;
  attributes.pixelFormatType = format;
  attributes.width = width;
  attributes.height = height;
  return PixelBuffer::create(attributes);
}

TEST(ZVColorConversionRenderer, NeedsADeviceAndLabelsItsQueue) {
  EXPECT_FALSE(ZVColorConversionRenderer::initWithDevice(nullptr, nullptr));
  const auto renderer = ZVColorConversionRenderer::initWithDevice(platform::gpu::Device::createSystemDefault(), nullptr);
  ASSERT_TRUE(renderer);
  ASSERT_TRUE(renderer->commandQueue());
  EXPECT_EQ(renderer->commandQueue()->label(), "color convert queue");
  // No texture exists until a bi-planar buffer has been displayed.
  EXPECT_FALSE(renderer->currentTextureY());
}

TEST(ZVColorConversionRenderer, KeepsBothPlanesOfABiPlanarBufferAndIgnoresOthers) {
  const auto renderer = ZVColorConversionRenderer::initWithDevice(platform::gpu::Device::createSystemDefault(), nullptr);
  ASSERT_TRUE(renderer);
  const auto frame = Buffer(platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange, 64, 32);
  ASSERT_TRUE(frame);
  // Marks the first luma byte before the buffer is displayed, so the texture's first texel can be
  // traced back to this memory.
  frame->baseAddressOfPlane(0)[0] = 77;
  renderer->displayPixelBuffer(frame);
  const auto y = renderer->currentTextureY(), cbcr = renderer->currentTextureCbCr();
  ASSERT_TRUE(y);
  ASSERT_TRUE(cbcr);
  EXPECT_EQ(y->pixelFormat(), platform::gpu::PixelFormat::R8Unorm);
  EXPECT_EQ(cbcr->pixelFormat(), platform::gpu::PixelFormat::RG8Unorm);
  EXPECT_EQ(y->width(), 64u);
  EXPECT_EQ(y->height(), 32u);
  // 4:2:0 chroma is halved both ways, so 64 × 32 luma pairs with 32 × 16 texels, each holding one
  // Cb and one Cr byte; hence the two-channel format.
  EXPECT_EQ(cbcr->width(), 32u);
  EXPECT_EQ(cbcr->height(), 16u);
  EXPECT_EQ(y->label(), "textureY Front");
  EXPECT_EQ(cbcr->label(), "textureCbCr Front");
  // Viewed in place, not copied.
  EXPECT_EQ(y->row(0)[0], 77);

  // One-plane BGRA, packed 4:2:2 and null in turn. Textures are compared by pointer, so clearing
  // them or rebuilding equal ones would fail.
  for (const auto& other : {Buffer(platform::media::kPixelFormatType32BGRA, 64, 32),
                            Buffer(platform::media::kPixelFormatType422YpCbCr8, 64, 32), platform::media::PixelBufferPtr{}}) {
    renderer->displayPixelBuffer(other);
    EXPECT_EQ(renderer->currentTextureY(), y);
    EXPECT_EQ(renderer->currentTextureCbCr(), cbcr);
  }
}

}  // namespace
