/*
 * Builds texture pyramids on the system's default GPU device and checks the chain of levels that
 * comes out. The tests read back the textures' own sizes, formats, storage modes and types, so
 * they need a device but render nothing. Creation can refuse a request by giving no pyramid, which
 * the tests keep apart from a pyramid that exists but holds no levels. A pyramid can also be
 * resized in place, after which it must match the new arguments and no longer the old ones.
 */
#include "OmniraKit/Renderer/ZVTexturePyramid.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;

// Collects the sizes from the textures and not from the pyramid's own width and height, so one
// comparison covers level count, order and both sides.
Sizes levelSizes(const ZVTexturePyramid& p) {
  Sizes sizes;
  for (const auto& t : p.textureArray()) sizes.emplace_back(t->width(), t->height());
  return sizes;
}

platform::gpu::DevicePtr device() { return platform::gpu::Device::createSystemDefault(); }

TEST(ZVTexturePyramid, LevelsDivideByTheDownscaleRoundingUp) {
  auto p = ZVTexturePyramid::initWithUsage(ZVTexturePyramidUsageGaussianPyramid, 1000, 600, 3, 3, {}, device());
  ASSERT_TRUE(p);
  // 1000 / 3 is 333.3 and gives 334, then 334 / 3 is 111.3 and gives 112; 200 / 3 is 66.7 and
  // gives 67.
  EXPECT_EQ(levelSizes(*p), (Sizes{{1000, 600}, {334, 200}, {112, 67}}));
  EXPECT_FALSE(p->cubeMap());
  // Far down, a side stays at least 1.
  auto deep = ZVTexturePyramid::initWithUsage(ZVTexturePyramidUsageMaskPyramid, 8, 2, 2, 5, {}, device());
  // The chain does not end early at 1 × 1: five levels were asked for, so the last size appears
  // twice.
  EXPECT_EQ(levelSizes(*deep), (Sizes{{8, 2}, {4, 1}, {2, 1}, {1, 1}, {1, 1}}));
  auto none = ZVTexturePyramid::initWithUsage(ZVTexturePyramidUsageMaskPyramid, 8, 8, 2, 0, {}, device());
  ASSERT_TRUE(none) << "no levels is still a pyramid";
  EXPECT_TRUE(none->textureArray().empty());
}

TEST(ZVTexturePyramid, LevelTexturesOfEachUsage) {
  struct Case {
    uint64_t usage;
    bool cube;
    platform::gpu::PixelFormat format;
    platform::gpu::StorageMode storage;
    bool renderTarget;
  };
  const Case cases[] = {
      {0, false, platform::gpu::PixelFormat::R8Unorm, platform::gpu::StorageMode::Private, false},
      {1, false, platform::gpu::PixelFormat::RGBA8Unorm, platform::gpu::StorageMode::Private, false},
      {2, false, platform::gpu::PixelFormat::RGBA8Unorm, platform::gpu::StorageMode::Shared, false},
      {0, true, platform::gpu::PixelFormat::R8Unorm, platform::gpu::StorageMode::Private, true},
      {2, true, platform::gpu::PixelFormat::RGBA8Unorm, platform::gpu::StorageMode::Shared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage << (c.cube ? " cube" : ""));
    auto p = c.cube ? ZVTexturePyramid::initCubeMapTexturePyramidWithUsage(c.usage, 16, 2, 2, {}, device())
                    : ZVTexturePyramid::initWithUsage(c.usage, 16, 8, 2, 2, {}, device());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cubeMap(), c.cube);
    // Level 1 is a derived level, and at() throws if the pyramid has fewer than two.
    const auto& level = *p->textureArray().at(1);
    EXPECT_EQ(level.pixelFormat(), c.format);
    EXPECT_EQ(level.storageMode(), c.storage);
    EXPECT_EQ((level.usage() & platform::gpu::kTextureUsageRenderTarget) != 0, c.renderTarget);
    EXPECT_EQ(level.textureType(), c.cube ? platform::gpu::TextureType::TypeCube : platform::gpu::TextureType::Type2D);
    if (c.cube) {
      // The cube creator takes a single side, so the height must be reported equal to the 16
      // passed as width.
      EXPECT_EQ(p->height(), 16u);
    }
  }
  EXPECT_FALSE(ZVTexturePyramid::initCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageWarpOverlayPyramid, 16, 2, 2,
                                                                     {}, device()));
  EXPECT_FALSE(ZVTexturePyramid::initWithUsage(7, 16, 16, 2, 2, {}, device())) << "no such usage";
}

TEST(ZVTexturePyramid, WarpOverlayLevelsFollowTheBandWidth) {
  struct Case {
    uint64_t width, band;
    float ratio;
    Sizes levels;
  };
  // Widths halve as long as they do not fall below the band. From 128 the next would be 64, so a
  // band of 100 ends in a level of its own, 100 × 50, while a band of 128 is met exactly and adds
  // none.
  const Case cases[] = {
      {1024, 100, 0.5f, {{1024, 512}, {512, 256}, {256, 128}, {128, 64}, {100, 50}}},
      {1024, 128, 0.5f, {{1024, 512}, {512, 256}, {256, 128}, {128, 64}}},
      {64, 100, 0.5f, {{100, 50}}},  // narrower than the band: the band's level alone
  };
  for (const Case& c : cases) {
    // For this usage the band goes in the height's place and the ratio in the downscale's. The 99
    // does not set the number of levels, which comes out as 5, 4 and 1.
    auto p = ZVTexturePyramid::initWithUsage(ZVTexturePyramidUsageWarpOverlayPyramid, c.width, c.band, c.ratio, 99, {},
                                             device());
    ASSERT_TRUE(p) << c.width << "/" << c.band;
    EXPECT_EQ(levelSizes(*p), c.levels) << c.width << "/" << c.band;
    EXPECT_EQ(p->textureArray()[0]->pixelFormat(), platform::gpu::PixelFormat::RGBA16Unorm);
  }
  EXPECT_FALSE(ZVTexturePyramid::initWithUsage(ZVTexturePyramidUsageWarpOverlayPyramid, 64, 0, 0.5f, 0, {}, device()))
      << "a band of 0 ends in a level of width 0";
}

TEST(ZVTexturePyramid, MatchesExactlyAndResizesInPlace) {
  auto p = ZVTexturePyramid::initWithUsage(ZVTexturePyramidUsageLaplacianPyramid, 1000, 600, 2, 3, {}, device());
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->matchesWidth(1000, 600, 2, 3));
  EXPECT_FALSE(p->matchesWidth(1000, 600, 2, 4));
  // 2.0000001 would round to 2 as a float, so this fails if the downscale is narrowed or compared
  // with a tolerance.
  EXPECT_FALSE(p->matchesWidth(1000, 600, 2.0000001, 3));
  p->resizeWithWidth(500, 300, 2, 3);
  EXPECT_TRUE(p->matchesWidth(500, 300, 2, 3));
  EXPECT_FALSE(p->matchesWidth(1000, 600, 2, 3));
  EXPECT_EQ(levelSizes(*p), (Sizes{{500, 300}, {250, 150}, {125, 75}}));
  // One past the largest side. The levels of the earlier, successful size must go too, so that
  // nobody draws into a chain of the wrong size.
  p->resizeWithWidth(platform::gpu::Texture::kMaxSide + 1, 4, 2, 2);
  EXPECT_TRUE(p->textureArray().empty()) << "a resize that cannot be made leaves no levels";
}

}  // namespace
