/*
 * Textures and pyramids are borrowed from a pool by usage and size, and returned to it for reuse.
 * A request first takes a free entry that fits, otherwise resizes a free one of the same usage,
 * and a returned entry moves from the active to the free side. Most tests follow that cycle and
 * compare pointers, UUIDs and the two counts to tell reuse from new allocation. The rest cover
 * what stays outside the pool: views onto pixel buffers, requests that cannot be served, and
 * textures whose ownership moves to another wrapper.
 */
#include "OmniraKit/Renderer/ZVTextureManager.h"

#include <gtest/gtest.h>

#include "OmniraKit/Renderer/ZVRenderTexture.h"

namespace {

class ZVTextureManagerTest : public ::testing::Test {
 protected:
  // The argument picks which side is counted: false counts the textures in use, true those waiting
  // for reuse.
  size_t active() { return manager_->totalNumberOfTexturesFree(false); }
  size_t free() { return manager_->totalNumberOfTexturesFree(true); }

  // The test framework builds a new fixture for each test, so every test starts with an empty pool
  // of its own.
  std::shared_ptr<ZVTextureManager> manager_ = ZVTextureManager::initWithDevice(platform::gpu::Device::createSystemDefault());
};

TEST_F(ZVTextureManagerTest, NeedsADevice) {
  EXPECT_FALSE(ZVTextureManager::initWithDevice(nullptr));
  ASSERT_TRUE(manager_);
  EXPECT_EQ(manager_->serialQueue()->label(), "com.ZVTextureManager.serialQueue");
}

TEST_F(ZVTextureManagerTest, TheSameUsageAndSizeGivesTheSameTextureBack) {
  ZVTexturePtr first = manager_->getTextureWithUsage(ZVTextureUsageStitched, 64, 32);
  ASSERT_TRUE(first);
  const std::string uuid = first->UUID();
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_TRUE(first->shouldFree());
  manager_->freeTexture(first);
  EXPECT_EQ(free(), 1u);
  ZVTexturePtr again = manager_->getTextureWithUsage(ZVTextureUsageStitched, 64, 32);
  // The very same object comes back, not an equal one, so a holder that kept its pointer after
  // freeing would share it with the new user.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->UUID(), uuid);
  EXPECT_EQ(active(), 1u);
  EXPECT_EQ(free(), 0u);
}

// Free list order is most recently freed first: a size change resizes the one freed earliest and
// keeps its UUID.
TEST_F(ZVTextureManagerTest, AnotherSizeResizesTheTextureFreedFirst) {
  ZVTexturePtr a = manager_->getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, 100, 100);
  ZVTexturePtr b = manager_->getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, 100, 100);
  const std::string uuidA = a->UUID();
  manager_->freeTexture(a);
  manager_->freeTexture(b);
  // After the two frees the list reads b, a. Neither is 50 x 40, so the one at the end, a, is
  // resized.
  ZVTexturePtr c = manager_->getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, 50, 40);
  EXPECT_EQ(c, a);
  EXPECT_EQ(c->UUID(), uuidA);
  EXPECT_EQ(c->texture()->width(), 50u);
  EXPECT_EQ(c->texture()->height(), 40u);
  EXPECT_EQ(c->texture()->pixelFormat(), platform::gpu::PixelFormat::R16Unorm);
  EXPECT_EQ(manager_->numberOfTexturesForTextureUsage(ZVTextureUsageOneChannelThumbnail, true), 1u);
  // The resize left b alone, so it still matches 100 x 100 exactly.
  EXPECT_EQ(manager_->getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, 100, 100), b);
}

TEST_F(ZVTextureManagerTest, CubeAndPlainTexturesStandInForEachOther) {
  ZVTexturePtr plain = manager_->getTextureWithUsage(ZVTextureUsageStitched, 32, 32);
  manager_->freeTexture(plain);
  // The match goes by usage and size, not by kind, so a request for a cube can return a plain
  // texture. Callers that need six faces have to check cubeMap().
  ZVTexturePtr asCube = manager_->getCubeMapTextureWithUsage(ZVTextureUsageStitched, 32);
  EXPECT_EQ(asCube, plain);
  EXPECT_FALSE(asCube->cubeMap());

  ZVTexturePtr cube = manager_->getCubeMapTextureWithUsage(ZVTextureUsageHighColorThumbnail, 16);
  ASSERT_TRUE(cube);
  EXPECT_TRUE(cube->cubeMap());
  EXPECT_EQ(cube->texture()->sliceCount(), 6u);
  manager_->freeTexture(cube);
  // It works the other way as well: a 16 x 16 request gets the free cube of edge 16.
  EXPECT_EQ(manager_->getTextureWithUsage(ZVTextureUsageHighColorThumbnail, 16, 16), cube);
  // Resized, a cube stays a cube.
  manager_->freeTexture(cube);
  ZVTexturePtr bigger = manager_->getTextureWithUsage(ZVTextureUsageHighColorThumbnail, 24, 24);
  EXPECT_EQ(bigger, cube);
  EXPECT_EQ(bigger->texture()->textureType(), platform::gpu::TextureType::TypeCube);
}

TEST_F(ZVTextureManagerTest, ADoubleFreeDoesNothing) {
  ZVTexturePtr t = manager_->getTextureWithUsage(ZVTextureUsageCostMap, 8, 8);
  manager_->freeTexture(t);
  // If the second free added the texture again, the free count would be 2 and two later requests
  // could be given the same texture.
  manager_->freeTexture(t);
  manager_->freeTexture(nullptr);
  EXPECT_EQ(free(), 1u);
  EXPECT_EQ(active(), 0u);
}

// Requests the pool cannot serve give none and leave it as it was, even with free textures of
// those usages in it (which a resize would otherwise turn into the wrong kind).
TEST_F(ZVTextureManagerTest, UnservableRequestsGiveNoneAndLeaveThePoolAlone) {
  // Puts free textures in the pool for usages that are refused below as cubes, so a refusal cannot
  // be explained by an empty pool.
  for (uint64_t usage : {0ull, 9ull, 10ull, 11ull, 14ull}) manager_->freeTexture(manager_->getTextureWithUsage(usage, 8, 8, 2));
  const std::string before = manager_->status();
  struct Case {
    bool cube;
    uint64_t usage;
  };
  // Usages 12 and 13 are planes and need a pixel buffer, while 15 and above have no key. As cubes,
  // 0, 9, 10, 11 and 14 are refused too, although plain textures of those usages can be had.
  const Case cases[] = {{false, 12}, {false, 13}, {false, 15}, {false, 1000}, {true, 0},  {true, 9},
                        {true, 10},  {true, 11},  {true, 12},  {true, 13},    {true, 14}, {true, 15}};
  for (const Case& c : cases) {
    ZVTexturePtr t = c.cube ? manager_->getCubeMapTextureWithUsage(c.usage, 8)
                            : manager_->getTextureWithUsage(c.usage, 8, 8);
    EXPECT_FALSE(t) << (c.cube ? "cube usage " : "usage ") << c.usage;
  }
  // The status text holds the total, free and active counts, so an equal string means that nothing
  // was added, taken or moved.
  EXPECT_EQ(manager_->status(), before);
  EXPECT_EQ(manager_->numberOfTexturesForTextureUsage(15, false), 0u);
}

TEST_F(ZVTextureManagerTest, PlainTexturesOfEachUsage) {
  struct Case {
    uint64_t usage;
    platform::gpu::TextureType type;
    platform::gpu::PixelFormat format;
    uint32_t height, depth;
  };
  using platform::gpu::PixelFormat;
  using platform::gpu::TextureType;
  const Case cases[] = {
      {0, TextureType::Type1D, PixelFormat::R32Float, 1, 1},     {4, TextureType::Type2D, PixelFormat::BGRA8Unorm, 6, 1},
      {6, TextureType::Type2D, PixelFormat::RG16Float, 6, 1},    {8, TextureType::Type2D, PixelFormat::RG32Float, 6, 1},
      {10, TextureType::Type1D, PixelFormat::R16Unorm, 1, 1},    {11, TextureType::Type3D, PixelFormat::RGBA16Unorm, 6, 7},
      {14, TextureType::Type2D, PixelFormat::RGBA8Unorm, 6, 1},
  };
  for (const Case& c : cases) {
    // Width, height and depth all differ so that a mix-up would show. One-dimensional textures
    // ignore the height of 6 and report 1, and the depth of 7 reaches only the 3D texture.
    ZVTexturePtr t = manager_->getTextureWithUsage(c.usage, 5, 6, 7);
    ASSERT_TRUE(t) << c.usage;
    EXPECT_EQ(t->texture()->textureType(), c.type) << c.usage;
    EXPECT_EQ(t->texture()->pixelFormat(), c.format) << c.usage;
    EXPECT_EQ(t->texture()->height(), c.height) << c.usage;
    EXPECT_EQ(t->texture()->depth(), c.depth) << c.usage;
  }
}

TEST_F(ZVTextureManagerTest, StatusCountsTexturesAndPyramids) {
  ZVTexturePtr a = manager_->getTextureWithUsage(1, 8, 8);
  ZVTexturePtr b = manager_->getTextureWithUsage(2, 8, 8);
  ZVTexturePtr c = manager_->getTextureWithUsage(3, 8, 8);
  // Freeing moves a texture between the counts without lowering the total: 3 stays 3, split into 1
  // free and 2 active.
  manager_->freeTexture(b);
  EXPECT_EQ(manager_->status(), "3 total textures 1 free 2 active, 0 total texturePyramids 0 free 0 active");
  auto pyramid = manager_->getTexturePyramidWithUsage(ZVTexturePyramidUsageMaskPyramid, 64, 64, 2, 3, {});
  // Plain and cube pyramids are counted together, and this one stays active although its result is
  // dropped, since only an explicit free returns it.
  manager_->getCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageGaussianPyramid, 64, 2, 3, {});
  manager_->freeTexturePyramid(pyramid);
  EXPECT_EQ(manager_->status(), "3 total textures 1 free 2 active, 2 total texturePyramids 1 free 1 active");
}

// A texture handed over (the render texture of a prepared frame) comes back to the pool through
// its new wrapper, so the pool does not grow frame after frame.
TEST_F(ZVTextureManagerTest, AHandedOverTextureComesBackToThePool) {
  // One pass would not reveal a leak. If a frame failed to return its texture, the next would have
  // to allocate another and the counts would drift from 0 active and 1 free.
  for (int frame = 0; frame < 5; ++frame) {
    ZVTexturePtr pooled = manager_->getCubeMapTextureWithUsage(ZVTextureUsageStitched, 16);
    ASSERT_TRUE(pooled);
    const std::string uuid = pooled->UUID();
    ZVTexturePtr handedOver = ZVTexture::initWithTransferFromTexture(pooled);
    ASSERT_TRUE(handedOver);
    // The old wrapper gives up both the texture and the duty to free it, so the texture has one
    // owner and cannot be returned twice. The UUID goes with it.
    EXPECT_FALSE(pooled->shouldFree());
    EXPECT_FALSE(pooled->texture());
    EXPECT_EQ(handedOver->UUID(), uuid);
    EXPECT_TRUE(handedOver->cubeMap());
    auto renderTexture = ZVRenderTexture::initWithTexture(handedOver, manager_);
    ASSERT_TRUE(renderTexture);
    EXPECT_EQ(renderTexture->textureMangager(), manager_);
    // Destroying the render texture is what returns the texture to the pool; the handed-over
    // wrapper is still in scope here.
    renderTexture.reset();
    EXPECT_EQ(active(), 0u) << "frame " << frame;
    EXPECT_EQ(free(), 1u) << "frame " << frame;
  }
  EXPECT_FALSE(ZVTexture::initWithTransferFromTexture(nullptr));
  EXPECT_FALSE(ZVRenderTexture::initWithTexture(nullptr, manager_));
  EXPECT_FALSE(ZVRenderTexture::initWithTexture(manager_->getTextureWithUsage(1, 4, 4), nullptr));
}

TEST_F(ZVTextureManagerTest, PlaneViewsAreNotPooled) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
  a.width = 16;
  a.height = 8;
  auto yuv = platform::media::PixelBuffer::create(a);
  a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  auto bgra = platform::media::PixelBuffer::create(a);
  struct Case {
    uint64_t usage;
    platform::media::PixelBufferPtr buffer;
    uint64_t width, height;
    platform::gpu::PixelFormat format;  // Invalid: none expected
  };
  // The BGRA buffer has no second plane, so usage 13 fails on it, and usage 1 cannot be a view at
  // all. The same BGRA buffer can be viewed as RGBA8 or BGRA8, depending on the usage.
  const Case cases[] = {
      {12, yuv, 16, 8, platform::gpu::PixelFormat::R8Unorm},   {13, yuv, 8, 4, platform::gpu::PixelFormat::RG8Unorm},
      {13, bgra, 8, 4, platform::gpu::PixelFormat::Invalid},   {14, bgra, 16, 8, platform::gpu::PixelFormat::RGBA8Unorm},
      {4, bgra, 16, 8, platform::gpu::PixelFormat::BGRA8Unorm}, {1, bgra, 16, 8, platform::gpu::PixelFormat::Invalid},
      {12, nullptr, 16, 8, platform::gpu::PixelFormat::Invalid},
  };
  for (const Case& c : cases) {
    ZVTexturePtr t = manager_->getTextureWithUsage(c.usage, c.buffer, c.width, c.height);
    // Tests both directions at once: a texture must appear exactly when the row names a real
    // format.
    ASSERT_EQ(t != nullptr, c.format != platform::gpu::PixelFormat::Invalid) << "usage " << c.usage;
    if (!t) continue;
    EXPECT_EQ(t->texture()->pixelFormat(), c.format);
    EXPECT_TRUE(t->texture()->isView());
    EXPECT_FALSE(t->shouldFree());
    // A view's memory belongs to the pixel buffer, so freeing it must not add it to the pool. The
    // zero total after the loop confirms this.
    manager_->freeTexture(t);
  }
  EXPECT_EQ(active() + free(), 0u);
}

TEST_F(ZVTextureManagerTest, PyramidsArePooledByUsageAndSize) {
  auto p = manager_->getTexturePyramidWithUsage(ZVTexturePyramidUsageGaussianPyramid, 64, 32, 2, 3, {});
  ASSERT_TRUE(p);
  manager_->freeTexturePyramid(p);
  EXPECT_EQ(manager_->getTexturePyramidWithUsage(ZVTexturePyramidUsageGaussianPyramid, 64, 32, 2, 3, {}), p);
  // The pyramid has to be free again before the next request, or the pool would have nothing to
  // resize and would make a second one.
  manager_->freeTexturePyramid(p);
  // Both size and level count differ from the pooled 64 x 32 with 3 levels, yet the same object is
  // reused and rebuilt to the new shape.
  auto resized = manager_->getTexturePyramidWithUsage(ZVTexturePyramidUsageGaussianPyramid, 128, 64, 2, 2, {});
  EXPECT_EQ(resized, p);
  EXPECT_TRUE(resized->matchesWidth(128, 64, 2, 2));
  auto warp = manager_->getWarpOverlayPyramidWithWidth(1024, 100, 0.5f);
  ASSERT_TRUE(warp);
  EXPECT_EQ(warp->textureArray().size(), 5u);
  EXPECT_EQ(manager_->numberOfTexturePyramidsForTexturePyramidUsage(ZVTexturePyramidUsageWarpOverlayPyramid, false), 1u);
  // The warp overlay usage has no cube form, and usage 4 is one past the last pyramid usage, so
  // both requests give none.
  EXPECT_FALSE(manager_->getCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageWarpOverlayPyramid, 64, 2, 2, {}));
  EXPECT_FALSE(manager_->getTexturePyramidWithUsage(4, 64, 64, 2, 2, {}));
  manager_->freeTexturePyramid(nullptr);
  manager_->freeTexturePyramid(manager_->getTexturePyramidWithUsage(ZVTexturePyramidUsageMaskPyramid, 8, 8, 2, 0, {}));
  EXPECT_EQ(manager_->numberOfTexturePyramidsForTexturePyramidUsage(ZVTexturePyramidUsageMaskPyramid, true), 0u)
      << "a pyramid with no levels is not taken back";
}

TEST(ZVTextureManagerKeys, UsageKeys) {
  EXPECT_EQ(ZVTextureManager::keyFromTextureUsage(0), "ToneCurve");
  EXPECT_EQ(ZVTextureManager::keyFromTextureUsage(11), "3DLut");
  EXPECT_EQ(ZVTextureManager::keyFromTextureUsage(14), "RGBImage");
  // Valid texture usages run from 0 to 14 and pyramid usages from 0 to 3; the first number past
  // each range has no key rather than a default one.
  EXPECT_FALSE(ZVTextureManager::keyFromTextureUsage(15));
  EXPECT_EQ(ZVTextureManager::keyFromTexturePyramidUsage(3), "WarpOverlayPyramid");
  EXPECT_FALSE(ZVTextureManager::keyFromTexturePyramidUsage(4));
}

}  // namespace
