/*
 * Tests the layer that applies the tone mapping to whole images. Images are planar with 16 bits
 * per sample: the red plane, then green, then blue. executeGTM gathers histograms and a thumbnail
 * from the pixels, runs the engine and leaves a table and black points in the parameters, without
 * changing the image. applyGTM then uses those parameters to rewrite the image in place, so it has
 * to come second. Small cases check single steps by hand, and the checksum cases at the end pin
 * whole-frame results.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

// The weights add up to 256, so a grey pixel keeps its level as luma.
const int16_t kIdentityCoeffs[3] = {77, 141, 38};
const int16_t kNoBlack[3] = {0, 0, 0};

// Ties uninitGLTM to the end of the scope, so it also runs when a failed ASSERT leaves the test
// early. The context is a member because initialisation, updates and execution share it.
struct Block {
  gltm::params p;
  QMRCC_LI14_Context context{};
  Block() {
    gltm::initGLTM(&p, &context);
    std::copy(tunedTCs::getPointer(tunedTCs::TC_full_direct), tunedTCs::getPointer(tunedTCs::TC_full_direct) + 1024,
              p.tonecurve);
  }
  ~Block() { gltm::uninitGLTM(&p, &context); }
};

TEST(Gltm, InitMakesTheLiveParametersAndUninitClearsThem) {
  Block b;
  ASSERT_TRUE(b.p.liveParams);
  EXPECT_TRUE(b.p.enableBPestimation);
  EXPECT_EQ(b.p.subsampling, 1);
  EXPECT_EQ(b.p.callRate, 3);
  // This is the value before any query; updateInputParams replaces it with 243, as the next test
  // shows.
  EXPECT_EQ(b.p.liveParams->ucTemporalStrength, 179);
  gltm::params p = b.p;
  gltm::uninitGLTM(&p, &b.context);
  EXPECT_FALSE(p.liveParams);
  EXPECT_EQ(p.callRate, 0);
}

TEST(Gltm, SliderScalesTheQueriedStrength) {
  struct Case {
    uint8_t slider;
    uint8_t expected;
  };
  // The queried strength is 128 and a slider of 128 is neutral, so the result is 128 × slider /
  // 128, which equals the slider.
  for (const Case& c : {Case{0, 0}, Case{64, 64}, Case{128, 128}, Case{255, 255}}) {
    Block b;
    gltm::updateInputParams(&b.p, {33333, 65536}, &b.context, c.slider);
    EXPECT_EQ(b.p.liveParams->ucIntensity, c.expected) << int(c.slider);
    EXPECT_EQ(b.p.liveParams->ucTemporalStrength, 243);
    EXPECT_EQ(b.p.nbCurrentFrame, 1u);
    EXPECT_EQ(b.p.gain, 65536u);
  }
}

TEST(Gltm, ColourMatrixCarriesTheLumaWeights) {
  // 512 stands for 1.0 in the matrix, so the identity returns the luma weights unchanged.
  const int16_t identity[9] = {512, 0, 0, 0, 512, 0, 0, 0, 512};
  int16_t out[3];
  gltm::applyColorMatrix(identity, out);
  EXPECT_EQ(out[0], 77);
  EXPECT_EQ(out[1], 141);
  EXPECT_EQ(out[2], 38);
  // −512 halves to −257 (not −256): −77 × 257 / 256 rounds down to −78.
  const int16_t negative[9] = {-512, 0, 0, 0, 0, 0, 0, 0, 0};
  gltm::applyColorMatrix(negative, out);
  EXPECT_EQ(out[0], -78);
  EXPECT_EQ(out[1], 0);
}

TEST(Gltm, HistogramBinsRoundToTwelveBits) {
  struct Case {
    uint16_t value;
    int bin;
  };
  // The bin is (value + 8) / 16, limited to 4095. So 7 goes to bin 0, 8 to bin 1, and 65535 would
  // round up to 4096 without the limit.
  for (const Case& c : {Case{65535, 4095}, Case{7, 0}, Case{8, 1}, Case{4000, 250}}) {
    const std::vector<uint16_t> image = iqtest::flatPlanarImage(2, 2, c.value, c.value, c.value);
    auto s = std::make_unique<gltm::stats>();
    gltm::computeRGBHisto(image.data(), 2, 2, *s, 0);
    EXPECT_EQ(s->histoR[c.bin], 4) << c.value;
    EXPECT_EQ(s->histoB[c.bin], 4) << c.value;
    // The same statistics object is used again. A count of 1 instead of 5 shows that the call
    // starts from empty histograms.
    gltm::computeRGBHisto_opt(image.data(), 2, 2, *s, 1);
    EXPECT_EQ(s->histoG[c.bin], 1) << "subsampling 1 visits one pixel of four";
  }
}

TEST(Gltm, LumaHistogramSaturatesItsCounts) {
  // The image has 90000 pixels of one value, more than a 16-bit count can hold, so the bin must
  // stop at 65535 instead of wrapping to 24464.
  const std::vector<uint16_t> image = iqtest::flatPlanarImage(300, 300, 16000, 16000, 16000);
  auto s = std::make_unique<gltm::stats>();
  gltm::computeYHisto(image.data(), 300, 300, *s, 0, kIdentityCoeffs, kNoBlack);
  // The expression rounds 16-bit luma to 12 bits, which gives bin 1000 here.
  EXPECT_EQ(s->histoY[(16000 * 256 + 2048) >> 12], 65535);
}

TEST(Gltm, ThumbnailCellsAreMeanLumaEvenForSinglePixels) {
  // Scale 1 gives exactly one pixel per thumbnail cell, the smallest image that fills the 30 × 45
  // grid, and scale 2 gives four.
  for (uint16_t scale : {1, 2}) {
    const uint16_t rows = 30 * scale, cols = 45 * scale;
    std::vector<uint16_t> image = iqtest::flatPlanarImage(rows, cols, 0, 0, 0);
    const size_t n = size_t{rows} * cols;
    // The largest sample is 16 × 3999 = 63984, so the pattern stays within 16 bits.
    for (size_t i = 0; i < n; ++i) image[i] = image[n + i] = image[2 * n + i] = static_cast<uint16_t>(16 * (i % 4000));
    auto s = std::make_unique<gltm::stats>();
    gltm::computeYThumb(image.data(), rows, cols, *s, kIdentityCoeffs, kNoBlack);
    // Covers both ends of the grid and a cell from a later row; 1349 is row 29, column 44.
    for (uint32_t cell : {0u, 1u, 100u, 1349u}) {
      const uint32_t cy = cell / 45, cx = cell % 45;
      uint64_t sum = 0;
      for (uint32_t y = cy * scale; y < (cy + 1) * scale; ++y)
        for (uint32_t x = cx * scale; x < (cx + 1) * scale; ++x)
          sum += gltm::luma12(image[y * cols + x], image[y * cols + x], image[y * cols + x], kIdentityCoeffs);
      const uint32_t cells = scale * scale;
      EXPECT_NEAR(s->thumbY[cell], double(sum) / cells, 0.5) << "cell " << cell << " scale " << scale;
    }
  }
}

TEST(Gltm, NegativeLumaUsesTheFirstTableEntry) {
  Block b;
  std::fill(std::begin(b.p.lut), std::end(b.p.lut), uint16_t{128});
  b.p.lut[1] = 256;  // luma 0: double
  b.p.bpR = b.p.bpG = b.p.bpB = 0;
  // For the pixel 60000, 100, 100 the weighted sum is -12000000 + 20000, far below zero. It has to
  // be treated as luma 0, because a negative index would read before the table.
  const int16_t negative[3] = {-200, 100, 100};
  std::vector<uint16_t> image = iqtest::flatPlanarImage(1, 2, 60000, 100, 100);
  gltm::applyGTM(image.data(), 1, 2, b.p, negative);
  // Doubling 60000 passes the 16-bit range, so red clips to 65535, while green goes from 100 to
  // 200.
  EXPECT_EQ(image[0], 65535);
  EXPECT_EQ(image[2], 200);
  std::vector<uint16_t> again = iqtest::flatPlanarImage(1, 2, 60000, 100, 100);
  gltm::applyGTM_opt(again.data(), 1, 2, b.p, negative);
  EXPECT_EQ(again, image);
}

TEST(Gltm, UnityTableOnlyRemovesTheBlackPoints) {
  Block b;
  std::fill(std::begin(b.p.lut), std::end(b.p.lut), uint16_t{128});
  b.p.bpR = 64;
  b.p.bpG = b.p.bpB = 0;
  std::vector<uint16_t> image = iqtest::flatPlanarImage(4, 4, 1000, 2000, 30);
  gltm::applyGTM(image.data(), 4, 4, b.p, kIdentityCoeffs);
  // A plane has 16 samples, so indices 0, 16 and 32 are the red, green and blue values of the
  // first pixel.
  EXPECT_EQ(image[0], 1000 - 64);
  EXPECT_EQ(image[16], 2000);
  EXPECT_EQ(image[32], 30);
}

TEST(Gltm, ExecuteOnAFrameBuildsATableWithAndWithoutBlackPoints) {
  // When the estimate is off, the black points come from the table run instead, and both ways must
  // respect the same maximum.
  for (bool estimate : {true, false}) {
    Block b;
    b.p.enableBPestimation = estimate;
    b.p.subsampling = 0;
    gltm::updateInputParams(&b.p, {33333, 65536}, &b.context, 128);
    std::vector<uint16_t> image = iqtest::flatPlanarImage(60, 90, 0, 0, 0);
    const size_t n = 60 * 90;
    // A grey ramp along each row, from 0 to 89 × 60 = 5340, which is dark in a 16-bit range.
    for (size_t i = 0; i < n; ++i) image[i] = image[n + i] = image[2 * n + i] = static_cast<uint16_t>((i % 90) * 60);
    EXPECT_EQ(gltm::executeGTM(image.data(), b.p, b.context, 60, 90, kIdentityCoeffs), 0u);
    EXPECT_NE(b.p.lut[100], 128) << "a dark frame is brightened";
    EXPECT_LE(b.p.bpG, 64) << "at most 4 levels of 16";
  }
}

TEST(Gltm, SkynessCorrection) {
  struct Case {
    float blue;
    uint16_t lux;
    blockutils::ExpoGainParams e;
    float expected;
  };
  // The two products pair the first value with the third and the second with the fourth: in the
  // first case 100 × 400 equals 200 × 200. Ratios of 6 and 9 give 0.5 and 0. Weak blue leaves the
  // factor at 1 even at 60000 lux, and both products being 0 must not cause a division by zero.
  const Case cases[] = {
      {0.2f, 50000, {100, 200, 400, 200}, 0.5f},  // equal products, half-way through the lux ramp
      {0.11f, 60000, {100, 100, 100, 100}, 1.0f}, {0.5f, 10000, {100, 100, 600, 100}, 0.5f},  // ratio 6
      {0.5f, 10000, {100, 100, 900, 100}, 0.0f},                                              // ratio 9
      {0.5f, 65000, {100, 100, 100, 100}, 0.0f},  {0.5f, 10000, {0, 0, 0, 0}, 1.0f},  // both products 0: a ratio of 1
  };
  for (const Case& c : cases) {
    const AWB_tsGtmSkynessParams sky{c.blue, c.lux};
    EXPECT_FLOAT_EQ(gltm::skynessCorrection(sky, c.e), c.expected) << c.blue << " " << c.lux;
  }
  QMRCC_AWB_Context* awb = new QMRCC_AWB_Context{};
  awb->gtmSkynessParams = {0.2f, 50000};
  QMRCC_LI14_Context li14{};
  // Equal exposures give a ratio of 1, so the factor comes from the lux ramp alone, as in the
  // first case above, and is stored in the engine's context.
  gltm::updateSkynessCorrection(awb, {100, 100, 100, 100}, &li14);
  EXPECT_FLOAT_EQ(li14.skynessCorrection, 0.5f);
  delete awb;
}

}  // namespace

namespace {

// Whole-frame results on a fixed textured frame, against the checksums recorded when the
// arithmetic was last changed on purpose: a faster form must give the same values bit for bit.
TEST(Gltm, WholeFrameTableAndOutputAreUnchanged) {
  struct Case {
    const char* what;
    bool estimate;
    uint8_t subsampling;
    uint64_t expectedTable;
    uint64_t expectedImage;
  };
  // The output image depends on the table, so a change in building the table can alter both
  // checksums, while a change in applying it alters just the second.
  const Case cases[] = {
      {"black points estimated, every other pixel", true, 1, 9137683058884602128u, 13573133081380818383u},
      {"black points from the table, every pixel", false, 0, 3983868600480842884u, 16663894226581150932u},
  };
  constexpr uint16_t kRows = 192, kCols = 384;
  for (const Case& c : cases) {
    Block b;
    b.p.enableBPestimation = c.estimate;
    b.p.subsampling = c.subsampling;
    gltm::updateInputParams(&b.p, {33333, 65536}, &b.context, 128);
    std::vector<uint16_t> image = iqtest::texturedPlanarImage(kRows, kCols);
    const uint64_t input = iqtest::checksum(image);
    EXPECT_EQ(gltm::executeGTM(image.data(), b.p, b.context, kRows, kCols, kIdentityCoeffs), 0u);
    EXPECT_EQ(iqtest::checksum(image), input) << "the statistics pass only reads";
    std::vector<uint16_t> table(b.p.lut, b.p.lut + LI14_LUT_SIZE);
    // Adding the black points to the table lets one checksum cover both.
    table.insert(table.end(), {b.p.bpR, b.p.bpG, b.p.bpB});
    EXPECT_EQ(iqtest::checksum(table), c.expectedTable) << c.what;
    // The image still holds its input values here, as the check above shows, so the output depends
    // on the fixture and the table alone.
    gltm::applyGTM(image.data(), kRows, kCols, b.p, kIdentityCoeffs);
    EXPECT_EQ(iqtest::checksum(image), c.expectedImage) << c.what;
  }
}

}  // namespace
