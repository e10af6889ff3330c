/*
 * Exercises texture storage from the CPU side, with no command buffers: texels are encoded to
 * bytes, copied into and out of regions, and compared both as raw bytes and as decoded floats.
 * Descriptors that break a limit must give null, and copies that break one must return false. The
 * later tests wrap pixel buffers in textures through a cache. Such a view shares the buffer's
 * memory and keeps it alive, so reads, writes and lifetime are checked against the buffer itself.
 */
#include "platform/gpu/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gpu/Device.h"
#include "platform/gpu/TextureCache.h"
#include "tests/platform/gpu/GPUTestSupport.h"

namespace platform::gpu {
namespace {

using gputest::texel;

// Texels written in each format, uploaded, read back by bytes and decoded again.
TEST(GPUTexture, FormatsRoundTripThroughReplaceRegionAndGetBytes) {
  struct Case {
    PixelFormat format;
    size_t bytes;
    // expected is value after the format has rounded it, clamped it and dropped the channels it
    // lacks.
    simd_float4 value, expected;
  };
  // Missing green and blue decode as 0 and missing alpha as 1, whatever was passed in. Normalised
  // formats round to the nearest step (0.25 × 65535 = 16383.75 gives 16384) and clamp, so 2.0
  // returns as 1. Of the half floats, 65504 is the largest finite one, and 1e-7 lands on 2^-23,
  // twice the smallest subnormal.
  const Case cases[] = {
      {PixelFormat::R16Unorm, 2, {0.25f, 0.9f, 0, 0}, {16384.0f / 65535.0f, 0, 0, 1}},
      {PixelFormat::RGBA16Unorm, 8, {0, 1, 0.5f, 2.0f}, {0, 1, 32768.0f / 65535.0f, 1}},
      {PixelFormat::RG16Float, 4, {-1.5f, 65504.0f, 3, 3}, {-1.5f, 65504.0f, 0, 1}},
      {PixelFormat::RG16Float, 4, {0.1f, 1e-7f, 0, 0}, {0.0999755859375f, 1.1920928955078125e-07f, 0, 1}},
      {PixelFormat::RG32Float, 8, {0.1f, -7, 0, 0}, {0.1f, -7, 0, 1}},
      {PixelFormat::BGRA8Unorm, 4, {1, 0, 0.2f, 1}, {1, 0, 51.0f / 255.0f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pixelFormatName(c.format));
    ASSERT_EQ(bytesPerPixel(c.format), c.bytes);
    TexturePtr t = gputest::texture2D(c.format, 3, 2);
    ASSERT_TRUE(t);
    std::vector<uint8_t> in(c.bytes * 2);
    encodePixel(c.format, c.value, in.data());
    encodePixel(c.format, {0, 0, 0, 0}, in.data() + c.bytes);
    // Starting at (1, 1) in a 3 × 2 texture, the two texels fill the rest of the last row.
    ASSERT_TRUE(t->replaceRegion(Region::make2D(1, 1, 2, 1), 0, in.data(), in.size()));
    // The filler differs from the zeros of a new texture, so the check of out[0] also notices a
    // texel that getBytes failed to copy.
    std::vector<uint8_t> out(c.bytes * 3 * 2, 0xEE);
    ASSERT_TRUE(t->getBytes(out.data(), c.bytes * 3, Region::make2D(0, 0, 3, 2), 0));
    // Texel (1, 1) has index 1 × 3 + 1 = 4 in the tightly packed copy, hence the offset of four
    // texels.
    EXPECT_EQ(std::memcmp(out.data() + c.bytes * 4, in.data(), in.size()), 0);
    const simd_float4 got = texel(*t, 1, 1);
    for (int ch = 0; ch < 4; ++ch) EXPECT_FLOAT_EQ(got[ch], c.expected[ch]) << "channel " << ch;
    // The texels outside the region stay as made: zero.
    EXPECT_EQ(out[0], 0);
  }
}

TEST(GPUTexture, RefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    TextureDescriptor descriptor;
  };
  TextureDescriptor cube = TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, 8);
  cube.height = 9;
  TextureDescriptor badFormat = TextureDescriptor::texture2D(PixelFormat::Invalid, 8, 8);
  TextureDescriptor mips = TextureDescriptor::texture2D(PixelFormat::R8Unorm, 8, 8);
  // Two levels are refused even though an 8 × 8 image could be halved.
  mips.mipmapLevelCount = 2;
  const Case cases[] = {
      {"zero width", TextureDescriptor::texture2D(PixelFormat::R8Unorm, 0, 8)},
      {"too tall", TextureDescriptor::texture2D(PixelFormat::R8Unorm, 8, Texture::kMaxSide + 1)},
      {"cube not square", cube},
      {"no format", badFormat},
      {"mip levels", mips},
  };
  for (const Case& c : cases) EXPECT_FALSE(Texture::create(c.descriptor)) << c.what;

  TexturePtr t = gputest::texture2D(PixelFormat::RGBA8Unorm, 4, 4);
  std::vector<uint8_t> bytes(64, 1);
  // x = 2 plus width 3 ends at 5 in a texture 4 wide; the 16 bytes per row would be enough.
  EXPECT_FALSE(t->replaceRegion(Region::make2D(2, 2, 3, 1), 0, bytes.data(), 16)) << "past the right edge";
  // Four texels of 4 bytes need 16 bytes per row, and only 8 are offered.
  EXPECT_FALSE(t->replaceRegion(Region::make2D(0, 0, 4, 1), 0, bytes.data(), 8)) << "source rows too short";
  EXPECT_FALSE(t->replaceRegion(Region::make2D(0, 0, 1, 1), 0, 1, bytes.data(), 4, 0)) << "slice of a 2-D texture";
  EXPECT_FALSE(t->getBytes(bytes.data(), 16, Region::make2D(0, 4, 1, 1), 0)) << "below the bottom";
  // Texel (0, 0) is where the second and third refused copies were aimed, and their source bytes
  // are all 1, so a partial write would show.
  EXPECT_EQ(texel(*t, 0, 0).x, 0.0f) << "nothing written by a refused copy";
}

TEST(GPUTexture, TypesHaveTheirSlicesAndSizes) {
  // The height of 7 does not make creation fail for a 1-D texture; it is reduced to 1.
  TextureDescriptor oneD = TextureDescriptor::texture2D(PixelFormat::R32Float, 1024, 7);
  oneD.textureType = TextureType::Type1D;
  TextureDescriptor threeD = TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, 33, 33);
  threeD.textureType = TextureType::Type3D;
  threeD.depth = 33;
  TexturePtr line = Texture::create(oneD), lut = Texture::create(threeD),
             cube = Texture::create(TextureDescriptor::textureCube(PixelFormat::RG16Float, 16));
  ASSERT_TRUE(line && lut && cube);
  EXPECT_EQ(line->height(), 1u);
  EXPECT_EQ(lut->sliceCount(), 33u);
  EXPECT_EQ(cube->sliceCount(), 6u);
  EXPECT_EQ(cube->arrayLength(), 6u);
  // Face 5 of the cube and slice 32 of the volume are separate memory from face and slice 0.
  std::vector<uint8_t> ones(16 * 4, 0xFF);
  // Level 0, slice 5: for a cube the slice argument selects the face. 64 bytes are one row of 16
  // texels at 4 bytes.
  ASSERT_TRUE(cube->replaceRegion(Region::make2D(0, 0, 16, 1), 0, 5, ones.data(), 64));
  EXPECT_NE(cube->row(0, 5)[0], cube->row(0, 0)[0]);
  std::vector<uint8_t> volume(33 * 8 * 2, 0x80);
  // In a volume z selects the slice, so the slice argument stays 0. Starting at 31 with depth 2
  // touches slices 31 and 32, the last, and must leave 30 at zero. The region is one row high, so
  // the bytes per row and per image are equal.
  ASSERT_TRUE(lut->replaceRegion(Region::make3D(0, 0, 31, 33, 1, 2), 0, 0, volume.data(), 33 * 8, 33 * 8));
  EXPECT_EQ(lut->row(0, 32)[0], 0x80);
  EXPECT_EQ(lut->row(0, 30)[0], 0);
}

// Fills every pixel with the same four distinct bytes, so a decoded channel tells which byte it
// came from.
media::PixelBufferPtr bgraBuffer() {
  media::PixelBufferAttributes a;
  a.pixelFormatType = media::kPixelFormatType32BGRA;
  a.width = 4;
  a.height = 2;
  media::PixelBufferPtr buffer = media::PixelBuffer::create(a);
  for (int y = 0; y < 2; ++y) {
    // Rows are found through the buffer's own stride, since it may be larger than the 16 bytes of
    // four pixels.
    uint8_t* row = buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0);
    for (int x = 0; x < 4; ++x) {
      const uint8_t px[4] = {10, 20, 30, 40};  // B, G, R, A
      std::memcpy(row + x * 4, px, 4);
    }
  }
  return buffer;
}

// Makes two views over the same memory. The format passed in only decides how the bytes are read,
// so the RGBA view shows red and blue exchanged.
TEST(GPUTextureCache, ABGRABufferReadsThroughBGRAAndRGBAViews) {
  auto cache = TextureCache::create(Device::createSystemDefault());
  media::PixelBufferPtr buffer = bgraBuffer();
  TexturePtr bgra = cache->createTextureFromImage(buffer, PixelFormat::BGRA8Unorm, 4, 2, 0);
  TexturePtr rgba = cache->createTextureFromImage(buffer, PixelFormat::RGBA8Unorm, 4, 2, 0);
  ASSERT_TRUE(bgra && rgba);
  EXPECT_TRUE(bgra->isView());
  EXPECT_EQ(bgra->row(1), buffer->baseAddressOfPlane(0) + buffer->bytesPerRowOfPlane(0)) << "no copy";
  const simd_float4 asBGRA = texel(*bgra, 3, 1), asRGBA = texel(*rgba, 3, 1);
  EXPECT_FLOAT_EQ(asBGRA.x, 30 / 255.0f);  // red is the third byte
  EXPECT_FLOAT_EQ(asBGRA.z, 10 / 255.0f);
  EXPECT_FLOAT_EQ(asRGBA.x, 10 / 255.0f);  // memory order
  EXPECT_FLOAT_EQ(asRGBA.z, 30 / 255.0f);
  // Writes through the view land in the buffer.
  encodePixel(PixelFormat::BGRA8Unorm, {1, 0, 0, 1}, bgra->row(0));
  EXPECT_EQ(buffer->baseAddressOfPlane(0)[2], 255);
}

TEST(GPUTextureCache, AViewKeepsItsPixelBufferAlive) {
  auto cache = TextureCache::create(Device::createSystemDefault());
  media::PixelBufferPtr buffer = bgraBuffer();
  // A weak pointer observes the buffer without owning it, so once the local reference is reset
  // only other owners can keep it from expiring.
  std::weak_ptr<media::PixelBuffer> watch = buffer;
  TexturePtr view = cache->createTextureFromImage(buffer, PixelFormat::RGBA8Unorm, 4, 2, 0);
  buffer.reset();
  ASSERT_FALSE(watch.expired());
  EXPECT_FLOAT_EQ(texel(*view, 0, 0).y, 20 / 255.0f);
  view.reset();
  // The cache still exists at this point, so this also shows that it holds no reference of its own
  // to the buffer.
  EXPECT_TRUE(watch.expired());
}

TEST(GPUTextureCache, RefusesPlanesAndSizesTheBufferLacks) {
  auto cache = TextureCache::create(Device::createSystemDefault());
  ASSERT_FALSE(TextureCache::create(nullptr));
  media::PixelBufferAttributes a;
  // Two planes: 8 × 6 luma samples of one byte, then interleaved CbCr pairs at half size, 4 × 3.
  a.pixelFormatType = media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  a.width = 8;
  a.height = 6;
  media::PixelBufferPtr yuv = media::PixelBuffer::create(a);
  struct Case {
    const char* what;
    media::PixelBufferPtr buffer;
    PixelFormat format;
    uint32_t width, height;
    size_t plane;
    bool made;
  };
  // The limits are those of the chosen plane, not of the whole image: 5 × 3 would fit into 8 × 6
  // but is refused on plane 1, which is only 4 wide.
  const Case cases[] = {
      {"Y plane", yuv, PixelFormat::R8Unorm, 8, 6, 0, true},
      {"CbCr plane", yuv, PixelFormat::RG8Unorm, 4, 3, 1, true},
      {"no third plane", yuv, PixelFormat::R8Unorm, 1, 1, 2, false},
      {"CbCr wider than its plane", yuv, PixelFormat::RG8Unorm, 5, 3, 1, false},
      {"taller than the plane", yuv, PixelFormat::R8Unorm, 8, 7, 0, false},
      {"BGRA texels over a Y plane", yuv, PixelFormat::BGRA8Unorm, 8, 6, 0, false},
      {"no buffer", nullptr, PixelFormat::R8Unorm, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    // Starts at a value other than 0, so a call that never sets the status cannot pass for
    // success.
    int32_t status = 1;
    TexturePtr t = cache->createTextureFromImage(c.buffer, c.format, c.width, c.height, c.plane, &status);
    EXPECT_EQ(t != nullptr, c.made) << c.what;
    EXPECT_EQ(status, c.made ? 0 : kTextureCacheErrorInvalidArgument) << c.what;
  }
}

}  // namespace
}  // namespace platform::gpu
