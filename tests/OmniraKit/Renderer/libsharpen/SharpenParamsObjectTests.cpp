/*
 * Holds the plain sharpen records against the library behind them: defaults, mask contents and
 * slider updates must equal what the sh functions or SharpenWrapper give for the same input.
 * initSharpen prepares both records, checkEnhancementMask makes the mask fit a size,
 * fillEnhancementMask writes it and uninitSharpen releases it. The mask hangs on the context, so a
 * context whose mask was made needs uninitSharpen at the end.
 */
#include "OmniraKit/Renderer/libsharpen/SharpenParamsObject.h"

#include <gtest/gtest.h>

#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/wrappers/SharpenWrapper.h"

namespace {

TEST(SharpenParamsObject, InitGivesTheLibraryDefaultsAndTheMaskIsSizedFilledAndReleased) {
  SharpenParamsObject params{};
  SharpenContextObject context{};
  initSharpen(&params, &context);
  sh::params reference;
  sh::context referenceContext;
  sh::initSharpen(&reference, &referenceContext);
  // The expected numbers come from the library itself, so these checks follow its defaults if they
  // change.
  EXPECT_EQ(params.radius, reference.radius);
  EXPECT_EQ(params.intensity, reference.intensity);
  EXPECT_EQ(params.edgeThSc1, reference.edgeThSc1);
  EXPECT_EQ(params.projMode, SharpenProjectionEAC);
  EXPECT_EQ(params.maxVal, reference.maxVal);

  // False is not a failure here: it says that no mask of this size was there before the call,
  // which has now made one. The second call finds it and returns true.
  EXPECT_FALSE(checkEnhancementMask(&context, 126, 84));
  ASSERT_TRUE(context.enhancementMask);
  EXPECT_EQ(context.width, 126);
  EXPECT_EQ(context.height, 84);
  EXPECT_TRUE(checkEnhancementMask(&context, 126, 84));
  // Height comes before width in this call, while checkEnhancementMask takes the width first.
  fillEnhancementMask(context.enhancementMask, 84, 126, &params, 8);
  std::vector<uint16_t> expected(126 * 84);
  sh::fillEnhancementMask(expected.data(), 84, 126, reference, 8);
  EXPECT_EQ(std::vector<uint16_t>(context.enhancementMask, context.enhancementMask + expected.size()), expected);

  uninitSharpen(&params, &context);
  // Pointer and size are both cleared, so a later check cannot take the released mask for a
  // fitting one.
  EXPECT_FALSE(context.enhancementMask);
  EXPECT_EQ(context.width, 0);
  // Missing records are refused, not followed.
  initSharpen(nullptr, &context);
  EXPECT_FALSE(checkEnhancementMask(nullptr, 1, 1));
}

TEST(SharpenParamsObject, OnlyTheTwoKnownProjectionsAreCarriedEitherWay) {
  SharpenParamsObject object{};
  sh::params block;
  struct Case {
    int64_t given;
    int kept;
  };
  // 4 and 2^40 are not known projections, so the block keeps the 2 it held. The low 32 bits of
  // 2^40 are all 0, so narrowing before the check would wrongly turn it into projection 0.
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{4, 2}, Case{int64_t{1} << 40, 2}}) {
    block.proj_mode = 2;
    object.projMode = c.given;
    copyFromParams(&object, &block);
    EXPECT_EQ(block.proj_mode, c.kept) << c.given;
  }
  object.projMode = 0;
  block.proj_mode = sh::kProjectionCubeRows;
  // The cube rows projection has no counterpart in the object, whose earlier value must survive
  // the copy.
  copyToParams(&object, &block);
  EXPECT_EQ(object.projMode, 0);
}

// The input update through the C records equals the library's own wrapper on the same lenses.
TEST(SharpenParamsObject, TheInputUpdateEqualsTheWrapper) {
  // The first two fields multiply to 262,144,000 for both lenses, so they differ in the split but
  // not in the product.
  const vrqpreInputParams back{65536 * 4, 1000, 0, 0}, front{65536, 4000, 0, 0};
  // Both ends and the middle of the slider's 8-bit range, with fresh records for each so that no
  // state carries over.
  for (const uint8_t slider : {uint8_t{0}, uint8_t{128}, uint8_t{255}}) {
    SharpenParamsObject params{};
    SharpenContextObject context{};
    initSharpen(&params, &context);
    updateSharpenInputParams(&params, &context, slider, back, front);
    SharpenWrapper wrapper;
    wrapper.updateSharpenInputParamsWithBack(back, front, slider);
    EXPECT_EQ(params.intensity, wrapper.intensity()) << int{slider};
    EXPECT_EQ(params.maxVal, wrapper.maxVal()) << int{slider};
    uninitSharpen(&params, &context);
  }
  SHARPEN_LiveParams live{};
  query(SHARPEN_getDefaultQueryParams(), 65536, 1024, &live);
  SHARPEN_LiveParams reference{};
  SharpenWrapper::queryWithParams(SHARPEN_getDefaultQueryParams(), 65536, 1024, &reference);
  EXPECT_EQ(live.intensity, reference.intensity);
}

}  // namespace
