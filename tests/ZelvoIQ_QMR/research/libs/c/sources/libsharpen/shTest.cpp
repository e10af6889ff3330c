/*
 * Checks the sharpening block from its intensity query to whole-frame output. Most tests start
 * from a fresh Block, change a few of its params, size and fill the mask held in the context, then
 * run applySharpen, which works in place on a planar 16-bit image. The mask has to exist before
 * that call, because without one the image comes back unchanged. Small synthetic images isolate
 * one rule at a time, and the last test ties the whole path to checksums. That test also changes
 * the thread limit, which lives outside Block and has to be put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

// Params and context are initialised together, so a test starts from the defaults and no mask or
// intensity carries over from an earlier one.
struct Block {
  sh::params p;
  sh::context c;
  Block() { sh::initSharpen(&p, &c); }
};

// Stores three planes one after the other with the same value in each, so plane c of pixel (y, x)
// is at c * n + y * cols + x. For 16 rows of 32, n is 512 and the second plane starts at index
// 512.
std::vector<uint16_t> planar(uint16_t rows, uint16_t cols, uint16_t (*value)(uint32_t y, uint32_t x)) {
  // Widened before multiplying: two uint16_t operands would be multiplied as int, which large
  // sides can overflow.
  const size_t n = size_t{rows} * cols;
  std::vector<uint16_t> image(3 * n);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x)
      image[y * cols + x] = image[n + y * cols + x] = image[2 * n + y * cols + x] = value(y, x);
  return image;
}

// Sizes the mask through the block's own check, which takes the width first, then sets every
// weight to 256, the value of one with 8 fractional bits.
void unitMask(sh::context& c, int width, int height) {
  sh::checkEnhancementMask(&c, width, height);
  std::fill(c.enhancementMask.begin(), c.enhancementMask.end(), uint16_t{256});
}

// The response is not one straight line: 64 and 128 give twice the slider value, while 255 gives
// 1024 rather than 510.
TEST(Sharpen, SliderScalesTheQueriedIntensity) {
  struct Case {
    uint8_t slider;
    uint16_t expected;
  };
  for (const Case& c : {Case{0, 0}, Case{64, 128}, Case{128, 256}, Case{255, 1024}}) {
    Block b;
    sh::updateInputParams(&b.p, {33333, 65536}, {33333, 65536 * 2}, &b.c, c.slider);
    EXPECT_EQ(b.p.intensity, c.expected) << int(c.slider);
  }
}

TEST(Sharpen, DefaultQueryGives256Everywhere) {
  for (uint32_t gain : {0u, 65536u, 1u << 24})
    for (uint32_t factor : {0u, 1024u, 5000u}) {
      // Starts at 0, so the 256 below has to be written by the query.
      SHARPEN_LiveParams live{0};
      sh::query(SHARPEN_getDefaultQueryParams(), gain, factor, &live);
      EXPECT_EQ(live.intensity, 256);
    }
}

// One zero is enough to replace the other values too: gain0 is the zero here, yet exposureTime1
// held a non-zero number and also becomes 100. In the second record the returned 90000 is 900 *
// 100, against 10000 for the first pair.
TEST(Sharpen, ExposureSanity) {
  blockutils::ExpoGainParams zero{0, 5, 6, 7};
  sh::ensureSanity(&zero);
  EXPECT_EQ(zero.gain0, 100u);
  EXPECT_EQ(zero.exposureTime1, 100u);
  blockutils::ExpoGainParams ratio{100, 100, 900, 100};  // 9:1
  EXPECT_EQ(sh::ensureSanity(&ratio), 90000u);
  EXPECT_EQ(ratio.exposureTime1, 900u);
  EXPECT_EQ(blockutils::getDeltaEV(ratio).E, 1024u);
}

// The kernel keeps the centre and one side only, so the side weights count twice in the sum. The
// ratio of the first two weights is exp(-0.5) at every non-zero radius, which means a sigma of 1
// however wide the kernel is. Radius 0 must give the single weight 1.
TEST(Sharpen, GaussianKernelIsNormalised) {
  for (uint16_t radius : {0, 1, 2, 5}) {
    const std::vector<float> k = sh::gaussianKernel(radius);
    float sum = k[0];
    for (uint16_t i = 1; i <= radius; ++i) sum += 2 * k[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    if (radius) {
      EXPECT_NEAR(k[1] / k[0], std::exp(-0.5f), 1e-6f);
    }
  }
}

// The return value tells the caller whether the mask can be used as it stands: false means that it
// was just resized and still needs a fill.
TEST(Sharpen, MaskSizeCheck) {
  Block b;
  EXPECT_FALSE(sh::checkEnhancementMask(&b.c, 126, 84));
  EXPECT_TRUE(sh::checkEnhancementMask(&b.c, 126, 84));
  const uint16_t* buffer = b.c.enhancementMask.data();
  // Both shapes hold 10584 weights, so the storage can stay, but the row length differs and the
  // old weights would land on the wrong pixels.
  EXPECT_FALSE(sh::checkEnhancementMask(&b.c, 84, 126)) << "swapped sides need a fill";
  EXPECT_EQ(b.c.enhancementMask.data(), buffer) << "but keep the buffer";
  EXPECT_EQ(b.c.enhancementMask.size(), 126u * 84u);
}

// The mask has 84 rows of 126 and the map 85 rows of 127, so the same pixel has a different index
// in each: row 83 starts at 83 * 126 in the mask and at 83 * 127 in the map. The first map value,
// 91, gives 256 * 1.1958 = 306.12, which the integer mask truncates to 306.
TEST(Sharpen, EacMaskFollowsTheDistortionMap) {
  Block b;
  std::vector<uint16_t> mask(126 * 84);
  sh::fillEnhancementMask(mask.data(), 84, 126, b.p, 8);
  const uint8_t* map = sharpenDistortionMap();
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(mask[x], static_cast<uint16_t>(256.0f * (0.839507f + map[x] * 0.998363f / 255.0f))) << x;
    EXPECT_EQ(mask[83 * 126 + x], static_cast<uint16_t>(256.0f * (0.839507f + map[83 * 127 + x] * 0.998363f / 255.0f)));
  }
  const uint8_t top[8] = {91, 94, 96, 100, 103, 109, 116, 126};
  const uint8_t bottom[8] = {98, 100, 103, 107, 110, 115, 120, 128};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(map[x], top[x]);
    EXPECT_EQ(map[84 * 127 + x], bottom[x]);
  }
  // These bounds keep the weights between about 1.15 and 1.34, or 295 to 343 with 8 fractional
  // bits.
  for (int i = 0; i < 85 * 127; ++i) {
    ASSERT_GE(map[i], 80);
    ASSERT_LE(map[i], 128);
  }
}

// maxVal is read in 256ths and rounded to a whole gain: 384 is 1.5 and becomes 2, and 768 becomes
// 3. With increaseEdges off the reciprocal applies, so 512 gives 0.5. The weights are the square
// root of a row factor times a column factor, so a gain of 2 in one of them gives 256 * 1.414 =
// 362.04. A float mask keeps that fraction.
TEST(Sharpen, EdgeGainIsRoundedToAnInteger) {
  struct Case {
    uint16_t maxVal;
    bool increase;
    float g;
  };
  for (const Case& c : {Case{384, true, 2.0f}, Case{512, true, 2.0f}, Case{512, false, 0.5f}, Case{768, true, 3.0f}}) {
    Block b;
    b.p.proj_mode = sh::kProjectionEquirectangular;
    b.p.maxVal = c.maxVal;
    b.p.increaseEdges = c.increase;
    std::vector<float> mask(64 * 128);
    sh::fillEnhancementMask(mask.data(), 64, 128, b.p, 8);
    // Top row (fy = g), first column (fx = 1).
    EXPECT_NEAR(mask[0], 256.0f * std::sqrt(c.g), 1e-3f) << c.maxVal;
    EXPECT_NEAR(mask[32 * 128 + 0], 256.0f, 1e-3f) << "the middle row is 1";
    EXPECT_NEAR(mask[32 * 128 + 32], 256.0f * std::sqrt(c.g), 1e-3f) << "columns peak at W / 4";
  }
}

TEST(Sharpen, OtherProjectionsGiveAFlatMask) {
  Block b;
  b.p.proj_mode = 3;
  std::vector<uint16_t> mask(10 * 10);
  // Started again before the second fill, because reading the captured text also ends the capture.
  testing::internal::CaptureStdout();
  sh::fillEnhancementMask(mask.data(), 10, 10, b.p, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ACP projection not done yet.\n");
  for (uint16_t v : mask) EXPECT_EQ(v, 256);
  b.p.proj_mode = 42;
  testing::internal::CaptureStdout();
  sh::fillEnhancementMask(mask.data(), 10, 10, b.p, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown projection.\n");
}

// Blurring a constant gives the same constant, so there is no detail to add. The edge mask is
// switched off so that it cannot be the reason the image stays the same.
TEST(Sharpen, FlatAreasStayUnchanged) {
  Block b;
  b.p.maskDisable = true;
  std::vector<uint16_t> image = planar(64, 96, [](uint32_t, uint32_t) -> uint16_t { return 20000; });
  unitMask(b.c, 96, 64);
  const std::vector<uint16_t> before = image;
  sh::applySharpen(image.data(), 64, 96, b.p, &b.c);
  EXPECT_EQ(image, before);
}

TEST(Sharpen, EdgeMaskDecidesWhereDetailIsAdded) {
  // A gentle curvature: detail everywhere, gradients below the edge threshold.
  const auto curved = [](uint32_t, uint32_t x) -> uint16_t {
    // Neighbouring pixels differ by at most 190, yet the slope changes by 4 at every column, so
    // the blur differs from the pixel even where the gradient is small. The largest value, at x =
    // 0, is 10000 + 2 * 48 * 48 = 14608.
    const int d = static_cast<int>(x) - 48;
    return static_cast<uint16_t>(10000 + 2 * d * d);
  };
  for (bool maskDisable : {false, true}) {
    Block b;
    b.p.proj_mode = sh::kProjectionEquirectangular;
    b.p.maskDisable = maskDisable;
    std::vector<uint16_t> image = planar(32, 96, curved);
    unitMask(b.c, 96, 32);
    const std::vector<uint16_t> before = image;
    sh::applySharpen(image.data(), 32, 96, b.p, &b.c);
    EXPECT_EQ(image != before, maskDisable) << maskDisable;
  }
}

// The blur pulls the pixels beside the step towards each other, so the difference added back
// pushes them apart. Columns 15 and 16 are the two sides of the step, and column 2 is too far away
// for the blur to reach it.
TEST(Sharpen, StepEdgeIsSharpenedOnBothSides) {
  Block b;
  b.p.proj_mode = 9;  // one block
  std::vector<uint16_t> image = planar(16, 32, [](uint32_t, uint32_t x) -> uint16_t { return x < 16 ? 10000 : 40000; });
  unitMask(b.c, 32, 16);
  sh::applySharpen(image.data(), 16, 32, b.p, &b.c);
  EXPECT_LT(image[8 * 32 + 15], 10000) << "the dark side of the edge darkens";
  EXPECT_GT(image[8 * 32 + 16], 40000) << "the bright side brightens";
  EXPECT_EQ(image[8 * 32 + 2], 10000) << "far from the edge nothing changes";
}

TEST(Sharpen, TinyBlocksAndMissingMasksAreSafe) {
  Block b;
  b.p.radius = 6;  // wider than the 2 × 1 blocks of a 4 × 6 image in six blocks
  std::vector<uint16_t> image =
      planar(4, 6, [](uint32_t y, uint32_t x) -> uint16_t { return (x + y) % 2 ? 60000 : 0; });
  const std::vector<uint16_t> before = image;
  sh::applySharpen(image.data(), 4, 6, b.p, &b.c);
  EXPECT_EQ(image, before) << "no mask: nothing is changed";
  unitMask(b.c, 6, 4);
  // No pixel values are expected from here on: this call and the next one, with an empty image and
  // a null context, just have to return.
  sh::applySharpen(image.data(), 4, 6, b.p, &b.c);
  sh::applySharpen(image.data(), 0, 0, b.p, nullptr);
}

}  // namespace

namespace {

// Whole-frame output on a fixed textured frame, against the checksum recorded when the arithmetic
// was last changed on purpose: a faster form must give the same values bit for bit.
TEST(Sharpen, WholeFrameOutputIsUnchanged) {
  struct Case {
    const char* what;
    int projection;
    bool maskDisable;
    uint16_t radius;
    uint64_t expected;
    // The first three cases leave out these last three fields and take the defaults; the fourth
    // sets them to 200, 60000 and 12.
    float threshold = 20000.0f;
    uint16_t intensity = 700;
    uint16_t frac = 8;
  };
  const Case cases[] = {
      {"cube layout, edge mask, radius 2", sh::kProjectionEAC, false, 2, 18018018716232033339u},
      {"equirectangular, edge mask, radius 3", sh::kProjectionEquirectangular, false, 3, 15528938282922760333u},
      {"one block, no edge mask, radius 1", 7, true, 1, 1260722132215483513u},
      // Details far beyond 2^32 on most edges: every channel saturates either way.
      {"cube layout, strong mask and intensity", sh::kProjectionEAC, false, 2, 5529011303335500741u, 200.0f, 60000, 12},
  };
  constexpr uint16_t kRows = 192, kCols = 384;
  // One thread takes each block whole; the pool takes strips of it, with their boundary rows first.
  for (const uint32_t threads : {1u, 0u}) {
    qmrcc::setMaxThreads(threads);
    for (const Case& c : cases) {
      Block b;
      b.p.proj_mode = c.projection;
      b.p.maskDisable = c.maskDisable;
      b.p.radius = c.radius;
      b.p.edgeThSc1 = c.threshold;
      b.p.intensity = c.intensity;
      // Built again for every run, since applySharpen overwrites its input.
      std::vector<uint16_t> image = iqtest::texturedPlanarImage(kRows, kCols);
      // Must come before the fill, which writes through a bare pointer and cannot size the buffer.
      // Note the argument order: width first here, rows first in the fill.
      sh::checkEnhancementMask(&b.c, kCols, kRows);
      testing::internal::CaptureStdout();  // the unknown layout is reported
      sh::fillEnhancementMask(b.c.enhancementMask.data(), kRows, kCols, b.p, c.frac);
      testing::internal::GetCapturedStdout();
      sh::applySharpen(image.data(), kRows, kCols, b.p, &b.c);
      EXPECT_EQ(iqtest::checksum(image), c.expected) << c.what << ", threads " << threads;
    }
  }
  // The limit outlives the test, so it goes back to the pool setting for whatever runs next.
  qmrcc::setMaxThreads(0);
}

}  // namespace
