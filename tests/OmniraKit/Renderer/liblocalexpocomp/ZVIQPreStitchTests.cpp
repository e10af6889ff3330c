/*
 * Checks how the exposure of one lens against another becomes a correction range, two thresholds,
 * a curve slope and a radius. computePreStitchParams compares the products of the two fields of
 * each lens, takes the correction from the root of their ratio and the thresholds from tables, and
 * the getters return the results. The table look-up is also tested by itself through the static
 * interpolate and query.
 */
#include "OmniraKit/Renderer/liblocalexpocomp/ZVIQPreStitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PreStitchCase {
  const char* name;
  lec::shootingParams self, other;
  float correctionMin, correctionMax;
  int low, high;  // thresholds in 1/1023
  float slope;
};

TEST(ZVIQPreStitch, CorrectionThresholdsAndSlopeForOneLensAgainstTheOther) {
  // The correction is the square root of the product ratio: four times brighter gives 0.5, four
  // times darker gives 2. The slope is the correction less 1, divided by the distance between the
  // thresholds: (2 - 1) / ((844 - 153) / 1023) = 1.48046.
  const PreStitchCase cases[] = {
      {"equal products", {1000, 1}, {1, 1000}, 1, 1, 204, 806, 0},
      {"this lens brighter by four", {4096, 1}, {1024, 1}, 0.5f, 1, 153, 844, -0.7402316f},
      {"this lens darker by four", {1024, 1}, {4096, 1}, 1, 2, 153, 844, 1.4804631f},
      // d = 2, so the ratio is 500/1024, not one third.
      {"three to one", {3000, 1}, {1000, 1}, 0.6987713f, 1, 182, 822, (0.6987713f - 1) / ((822 - 182) / 1023.0f)},
  };
  for (const PreStitchCase& c : cases) {
    ZVIQPreStitch p(ZVIQImageCircle{12.5f, 7.25f});
    p.computePreStitchParams(&c.self, &c.other, 1920, 1440);
    SCOPED_TRACE(c.name);
    // One end of the range stays at 1: a brighter lens moves only the minimum, a darker one only
    // the maximum.
    EXPECT_NEAR(p.localExpCorrectionMin(), c.correctionMin, 1e-6);
    EXPECT_NEAR(p.localExpCorrectionMax(), c.correctionMax, 1e-6);
    EXPECT_FLOAT_EQ(p.localExpThreshLow(), c.low / 1023.0f);
    EXPECT_FLOAT_EQ(p.localExpThreshHigh(), c.high / 1023.0f);
    EXPECT_NEAR(p.expCurveSlope(), c.slope, 1e-5);
    // Half of the longer side, 1920 / 2. The next test has the height as the longer side and
    // expects 150 from 300.
    EXPECT_EQ(p.r(), 960.0f);
    EXPECT_EQ(p.imageCircle().centerX, 12.5f) << "the image circle is the creator's";
    EXPECT_EQ(p.imageCircle().centerY, 7.25f);
  }
}

TEST(ZVIQPreStitch, BothProductsZeroGiveTheNeutralResult) {
  const lec::shootingParams dark{0, 0};
  ZVIQPreStitch p;
  p.computePreStitchParams(&dark, &dark, 100, 300);
  // With both products 0 there is no ratio to form, so the correction must stay at 1 and the curve
  // flat.
  EXPECT_EQ(p.localExpCorrectionMin(), 1.0f);
  EXPECT_EQ(p.localExpCorrectionMax(), 1.0f);
  EXPECT_EQ(p.expCurveSlope(), 0.0f);
  EXPECT_EQ(p.r(), 150.0f);
}

TEST(ZVIQPreStitch, OneLensWithoutLightGivesFiniteParametersAtTheLargestGain) {
  // A gain of 0 makes the product 0 whatever the time, here against a product of 4096.
  const lec::shootingParams dark{0, 5}, lit{4096, 1};
  ZVIQPreStitch self, other;
  self.computePreStitchParams(&dark, &lit, 64, 64);
  other.computePreStitchParams(&lit, &dark, 64, 64);
  // The ratio is held at 1/1024: a gain of 32 for the dark lens, 1/32 for the other.
  EXPECT_FLOAT_EQ(self.localExpCorrectionMax(), 32.0f);
  EXPECT_FLOAT_EQ(other.localExpCorrectionMin(), 1.0f / 32);
  for (const ZVIQPreStitch* p : {&self, &other}) {
    EXPECT_TRUE(std::isfinite(p->expCurveSlope()));
    EXPECT_FLOAT_EQ(p->localExpThreshLow(), 51 / 1023.0f) << "beyond the last key: the last entry";
    EXPECT_FLOAT_EQ(p->localExpThreshHigh(), 921 / 1023.0f);
  }
}

TEST(ZVIQPreStitch, LookUpKeepsTheEndEntriesAndInterpolatesEveryValueOfAnEntry) {
  const uint16_t keys[] = {100, 200, 400};
  // Values of an entry lie side by side, so the entry for key 200 is 20 and 900. At 150, halfway
  // from key 100, the results are 15 and 950.
  const uint16_t values[] = {10, 1000, 20, 900, 60, 100};  // two values per entry
  struct {
    uint16_t v;
    uint16_t out0, out1;
  } const cases[] = {
      {0, 10, 1000}, {100, 10, 1000},  // at or below the first key
      {150, 15, 950}, {300, 40, 500},  // 950 exactly; 500 exactly
      {399, 59, 104},                  // 59.8 truncated toward zero
      {400, 60, 100}, {65535, 60, 100},
  };
  for (const auto& c : cases) {
    // The 7s show up if only the first of the two values is written.
    uint16_t out[2] = {7, 7};
    ZVIQPreStitch::interpolate(keys, values, 3, c.v, 2, out);
    EXPECT_EQ(out[0], c.out0) << c.v;
    EXPECT_EQ(out[1], c.out1) << c.v;
  }
  // 844 is also the high threshold that the fourfold cases above expect.
  EXPECT_EQ(ZVIQPreStitch::query(2048, ZVIQPreStitch::kIndex, ZVIQPreStitch::kThreshHigh, 2), 844);
  uint16_t untouched = 7;
  // With no entries there is no first or last one to fall back on, so the call must return before
  // it reads a key.
  ZVIQPreStitch::interpolate(keys, values, 0, 5, 1, &untouched);
  EXPECT_EQ(untouched, 7) << "an empty table writes nothing";
}

}  // namespace
