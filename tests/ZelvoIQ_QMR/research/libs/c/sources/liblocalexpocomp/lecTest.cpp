/*
 * Tests the brightness match between two lenses. The exposures of the current and the other lens
 * give a gain, which computeLEC turns into two thresholds, a minimum correction and a slope over
 * the radius. executeLEC applies that correction to a planar image in place, from the image centre
 * outwards. Parameters must pass through initLEC and then updateInputParams first, and corrections
 * are fixed point with 1024 as one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

// Both lenses share the first value, 1000, so their exposure ratio is otherProduct /
// currentProduct. The centre at column 50, row 40 is the middle of the 80 × 100 images used below.
lec::params lensesWithRatio(uint32_t currentProduct, uint32_t otherProduct) {
  lec::params p;
  const lec::imageCircle circle{50, 40};
  lec::initLEC(&p, &circle);
  lec::updateInputParams(&p, {1000, currentProduct, 50, 40}, {1000, otherProduct, 50, 40});
  return p;
}

TEST(BlockUtils, DeltaEVIsHalfTheExposureDifference) {
  struct Case {
    uint64_t a, b;
    uint32_t E;
  };
  // E is 1024 × the square root of a / b: a ratio of 4 gives 2048 and 16 gives 4096. Two zero
  // exposures count as equal instead of dividing by zero.
  for (const Case& c : {Case{1000000, 1000000, 1024}, Case{4000000, 1000000, 2048}, Case{16000000, 1000000, 4096},
                        Case{0, 0, 1024}, Case{100, 100, 1024}, Case{10000, 10000, 1024}}) {
    const blockutils::DeltaEV d = blockutils::getDeltaEV(c.a, c.b);
    EXPECT_EQ(d.E, c.E) << c.a << "/" << c.b;
    EXPECT_NEAR(d.Einv, 1024.0 * 1024.0 / c.E, 2) << c.a << "/" << c.b;
  }
  const blockutils::DeltaEV black = blockutils::getDeltaEV(5000000, 0);
  EXPECT_GT(black.E, 4096u) << "a black lens is brightened strongly, not undefined";
}

TEST(Lec, EqualExposuresGiveUnityWithTheGivenThresholds) {
  const lec::params p = lensesWithRatio(1000, 1000);
  lec::results r{};
  lec::computeLEC(80, 100, p, r);
  EXPECT_EQ(r.thresholdLow, 205);
  EXPECT_EQ(r.thresholdHigh, 806);
  // The slope is 1 and not 0 even for equal exposures, yet the image must come out unaltered, as
  // the loop below checks.
  EXPECT_EQ(r.slope, 1);
  EXPECT_EQ(r.correctionMin, 1024u);
  EXPECT_EQ(r.r, 50);
  EXPECT_EQ(r.imageCircle.centerX, 50);
  std::vector<uint16_t> image(3 * 80 * 100, 12345);
  lec::executeLEC(image.data(), 80, 100, p);
  for (uint16_t v : image) ASSERT_EQ(v, 12345);
}

TEST(Lec, DarkerLensGainsAndTheStrategyCapsIt) {
  struct Case {
    uint32_t current, other;
    int64_t gain;  // correction at the outer radius: correctionMin + slope × (high − low) / 1024
    uint32_t correctionMin;
  };
  // Two stops darker: 2048, within max_deltaEV. Four stops: 4096, strategy 3 starts at 2048.
  for (const Case& c : {Case{250, 1000, 2048, 1024}, Case{1000, 16000, 4096, 2048}}) {
    const lec::params p = lensesWithRatio(c.current, c.other);
    lec::results r{};
    lec::computeLEC(80, 100, p, r);
    EXPECT_EQ(r.correctionMin, c.correctionMin) << c.current;
    // This repeats the radial formula at the outer threshold, with 512 added to round to nearest.
    // For instance, a span of 601 and a slope of 1745 add 1024, which doubles a minimum correction
    // of 1024.
    const int64_t outer = r.correctionMin + (int64_t{r.slope} * (r.thresholdHigh - r.thresholdLow) + 512) / 1024;
    EXPECT_NEAR(outer, c.gain, c.gain / 128) << c.current;
  }
}

TEST(Lec, CorrectionRunsFromTheCentreToTheOuterRadius) {
  const lec::params p = lensesWithRatio(250, 1000);  // current lens brightened up to 2.0
  lec::results r{};
  lec::computeLEC(80, 100, p, r);
  std::vector<uint16_t> image(3 * 80 * 100, 10000);
  lec::executeLEC(image.data(), 80, 100, p);
  // Row 40, column 50 is the centre itself. The corner is about 64 pixels away, where the full
  // gain turns 10000 into about 20000.
  EXPECT_EQ(image[40 * 100 + 50], 10000) << "the centre keeps correctionMin 1.0";
  EXPECT_NEAR(image[0], 20000, 200) << "a corner lies beyond the outer radius";
}

TEST(Lec, DarkeningKeepsHighlights) {
  const lec::params p = lensesWithRatio(1000, 250);  // current lens darkened towards 0.5
  std::vector<uint16_t> image(3 * 80 * 100, 65535);
  const size_t n = 80 * 100;
  // A single darker pixel in a white image: its largest channel is low enough to take the full
  // darkening, while its white neighbours must not change.
  image[0] = 32768;  // a corner pixel: largest channel 32768
  image[n] = 1000;
  image[2 * n] = 1000;
  lec::executeLEC(image.data(), 80, 100, p);
  EXPECT_EQ(image[n + 1], 65535) << "white stays white";
  lec::results r{};
  lec::computeLEC(80, 100, p, r);
  const int64_t c = r.correctionMin + (int64_t{r.slope} * (r.thresholdHigh - r.thresholdLow) + 512) / 1024;
  // The limit of 512 keeps the expected factor at one half or more, so red should land near 16384.
  EXPECT_NEAR(image[0], 32768.0 * std::max<int64_t>(c, 512) / 1024, 40);
}

TEST(Lec, DesaturationManagement) {
  // The first argument is the level and the second the correction. At half correction a level of
  // 32768 is fully halved, but 65535 is kept, which stops white from turning grey.
  EXPECT_EQ(lec::desaturationManagement(32768, 512, 6), 16384u);
  EXPECT_EQ(lec::desaturationManagement(65535, 512, 6), 65535u);
  EXPECT_EQ(lec::desaturationManagement(1000, 1024, 4), 1000u);
  // An index of 0 must behave like 4 for this input.
  EXPECT_EQ(lec::desaturationManagement(1000, 1024, 0), lec::desaturationManagement(1000, 1024, 4));
}

TEST(Lec, SanityRepairsZerosAndOffImageCentres) {
  lec::params p = lensesWithRatio(0, 1000);
  // Column 100 lies just past the last of 100 columns. Both coordinates go back to the middle of
  // the image, 50 and 40.
  p.imageCircle = {100, 0};
  lec::ensureSanity(p, 80, 100);
  EXPECT_EQ(p.shootingCurrentImage.gain, 100u);
  // Just the current lens had a zero exposure, but the other lens is reset as well, so the pair
  // stays comparable.
  EXPECT_EQ(p.shootingOtherImage.exposureTime, 100u);
  EXPECT_EQ(p.imageCircle.centerX, 50);
  EXPECT_EQ(p.imageCircle.centerY, 40);
  EXPECT_EQ(lec::query(2048, p.idxDeltaEv, p.thLow, 2), 154);
}

}  // namespace

namespace {

// Whole-frame output on a fixed textured frame, against the checksum recorded when the arithmetic
// was last changed on purpose: a faster form must give the same values bit for bit.
TEST(Lec, WholeFrameOutputIsUnchanged) {
  struct Case {
    const char* what;
    uint32_t currentExposure;
    uint64_t expected;
  };
  // Against 40000 for the other lens, 10000 gives a gain of 2.0 and 160000 gives 0.5. Multiplied
  // by the shared 65535, the larger exposure passes 32 bits.
  const Case cases[] = {
      {"darker lens: brightened", 10000, 1701867313782888689u},
      {"brighter lens: darkened, highlights kept", 160000, 16840463205129512737u},
  };
  constexpr uint16_t kRows = 192, kCols = 384;
  for (const Case& c : cases) {
    lec::params p;
    // The centre lies at column 195, row 91, away from the middle of the frame, so the distances
    // to opposite edges differ and a mirrored result would change the checksum.
    const lec::imageCircle circle{kCols / 2 + 3, kRows / 2 - 5};
    lec::initLEC(&p, &circle);
    lec::updateInputParams(&p, {65535, c.currentExposure, circle.centerX, circle.centerY},
                           {65535, 40000, circle.centerX, circle.centerY});
    std::vector<uint16_t> image = iqtest::texturedPlanarImage(kRows, kCols);
    lec::executeLEC(image.data(), kRows, kCols, p);
    EXPECT_EQ(iqtest::checksum(image), c.expected) << c.what;
  }
}

}  // namespace
