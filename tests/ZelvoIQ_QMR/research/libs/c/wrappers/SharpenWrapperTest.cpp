/*
 * Checks that the sharpening wrapper passes its defaults, mask handling and slider through to the
 * sharpening block.
 */
#include <gtest/gtest.h>

#include "ZelvoIQ_QMR/research/libs/c/wrappers/SharpenWrapper.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

TEST(SharpenWrapper, DefaultsAndTheRendererSetup) {
  SharpenWrapper w;
  EXPECT_EQ(w.params().proj_mode, 2);
  EXPECT_EQ(w.radius(), 2);
  EXPECT_EQ(w.intensity(), 256);
  EXPECT_EQ(w.maxVal(), 512);
  EXPECT_TRUE(w.increaseEdges());
  EXPECT_FALSE(w.checkEnhancementMaskForWidth(126, 84));
  EXPECT_TRUE(w.checkEnhancementMaskForWidth(126, 84));
  // Takes the height first, while the check above takes the width first.
  w.fillEnhancementMaskWithHeight(84, 126, 8);
  ASSERT_NE(w.enhancementMask(), nullptr);
  EXPECT_GT(w.enhancementMask()[60], 200);
}

// With no check beforehand the fill has to size the mask itself, to 10 * 20 = 200 weights.
TEST(SharpenWrapper, FillWithoutACheckSizesTheMask) {
  SharpenWrapper w;
  w.fillEnhancementMaskWithHeight(10, 20, 8);
  EXPECT_EQ(w.context().enhancementMask.size(), 200u);
}

// The first update has a lens record of zeros and the second a 9:1 exposure ratio; in both the
// intensity follows the slider alone.
TEST(SharpenWrapper, UpdateUsesBothLensesAndTheSlider) {
  SharpenWrapper w;
  w.updateSharpenInputParamsWithBack(iqtest::lensRecord(0, 0), iqtest::lensRecord(65536, 33333), 255);
  EXPECT_EQ(w.intensity(), 1024);
  w.updateSharpenInputParamsWithBack(iqtest::lensRecord(65536, 33333), iqtest::lensRecord(65536, 33333 * 9), 64);
  EXPECT_EQ(w.intensity(), 128);
  SHARPEN_LiveParams live{};
  SharpenWrapper::queryWithParams(SHARPEN_getDefaultQueryParams(), 65536, 1024, &live);
  EXPECT_EQ(live.intensity, 256);
}

}  // namespace
