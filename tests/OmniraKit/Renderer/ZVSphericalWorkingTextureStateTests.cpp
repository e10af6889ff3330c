/*
 * Size arithmetic is checked against tables of worked values: how many pyramid levels a size
 * allows, which equivalent sizes follow from the working size, and how far an input is divided for
 * a thumbnail. The division is the one stateful part, because the first answer is stored and
 * returned for later inputs.
 */
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"

#include <gtest/gtest.h>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

namespace {

TEST(ZVSphericalWorkingTextureState, PyramidLevelsOfASize) {
  // From 16 up the counts fit floor(log2(size)) - 3, so 1000 gives 9 - 3 = 6. Smaller sizes above
  // zero still get one level.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {15, 1}, {31, 1}, {32, 2}, {64, 3}, {1000, 6}, {1024, 7}};
  for (const auto& [size, levels] : cases)
    EXPECT_EQ(ZVSphericalWorkingTextureState::numberOfPyramidLevelsFromSize(size), levels) << size;
  // The smaller side decides and its fraction is dropped: 63 gives 2, where rounding to 64 would
  // give 3.
  EXPECT_EQ(ZVSphericalWorkingTextureState::getPyramidNumberOfEvenLevelsFromCGSize({1024, 63.9}), 2);
  // Here a size is halved while it stays even: 12, 6, 3 makes three levels.
  const std::pair<int32_t, int32_t> even[] = {{0, 0}, {1, 1}, {12, 3}, {1024, 11}};
  for (const auto& [size, levels] : even)
    EXPECT_EQ(ZVSphericalWorkingTextureState::getPyramidNumberOfEvenLevelsFromSize(size), levels) << size;
}

TEST(ZVSphericalWorkingTextureState, DerivesItsSizesFromTheWorkingSize) {
  ZVSphericalWorkingTextureState state({1024, 1024}, {1920, 1080});
  // For a working width w the sizes are 4w x 2w and 3w x 2w.
  EXPECT_EQ(state.erpEquivalentSize(), (platform::Size{4096, 2048}));
  EXPECT_EQ(state.eacEquivalentSize(), (platform::Size{3072, 2048}));
  EXPECT_EQ(state.punchTextureSize(), (platform::Size{1920, 1080}));
  EXPECT_EQ(state.mipMapScaleValue(), 2.0f);
  EXPECT_EQ(state.numberOfMipMapLevels(), 7.0f);
  EXPECT_EQ(state.internalThumbnailDivisionValue(), 0);
}

TEST(ZVSphericalWorkingTextureState, ThumbnailDivisionIsComputedOnceAndKept) {
  struct Case {
    double inputHeight;
    int32_t division;
  };
  // The numbers fit a 2048 target height: 3000 / 2 = 1500 falls short, so the division stays 1,
  // while 10000 / 4 = 2500 still covers it.
  for (const Case& c : {Case{3000, 1}, Case{10000, 4}}) {
    ZVSphericalWorkingTextureState state({1024, 1024}, {1920, 1080});
    EXPECT_EQ(state.thumbnailDivisionValueFromInputSize({c.inputHeight * 2, c.inputHeight}), c.division) << c.inputHeight;
    EXPECT_EQ(state.internalThumbnailDivisionValue(), c.division);
    EXPECT_EQ(state.thumbnailDivisionValueFromInputSize({1, 100000}), c.division) << "cached";
  }
  // An empty working size is covered by any size, even an empty one: the search still ends.
  ZVSphericalWorkingTextureState empty({0, 0}, {0, 0});
  EXPECT_GT(empty.thumbnailDivisionValueFromInputSize({6000, 3000}), 1);
}

TEST(ZVSphericalUtilities, WorkingERPSizeOfAFisheyeHeight) {
  EXPECT_EQ(ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(1504), (platform::Size{2880, 1440}));
  EXPECT_EQ(ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(5000), (platform::Size{9536, 4768}));
  // A negative height gives an empty size.
  EXPECT_EQ(ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(-3), (platform::Size{0, 0}));
  EXPECT_EQ(ZVSphericalUtilities::erpSizeFromCubeMapWidth(720), (platform::Size{2880, 1440}));
}

}  // namespace
