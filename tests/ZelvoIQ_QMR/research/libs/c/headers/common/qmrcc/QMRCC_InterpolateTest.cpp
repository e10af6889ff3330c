/*
 * Checks linear interpolation in tables with ascending keys. The coefficient function finds the
 * segment and the fraction num/den within it; the one- and two-dimensional functions give the
 * interpolated row, one value per column. Keys outside the table are clamped to its ends.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"

#include <gtest/gtest.h>

namespace {

using qmrcc::QMRCC_Interpolate1D;
using qmrcc::QMRCC_Interpolate1D_coeffs;
using qmrcc::QMRCC_Interpolate2D;

TEST(QMRCCInterpolate, KeyOnInnerBreakpointTakesTheFullStepOfTheSegmentBelow) {
  const uint32_t keys[] = {10, 20, 40};
  uint32_t index = 0, num = 0, den = 1;
  // Key 20 ends segment 0 and starts segment 1. The lower one is chosen with fraction 10/10, which
  // gives all of row 1 and none of row 0.
  QMRCC_Interpolate1D_coeffs(keys, 3u, 20u, index, num, den);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(num, 10u);
  EXPECT_EQ(den, 10u);

  // Stored row by row, so the rows are (100, 200), (7, 300) and (50, 50).
  const uint16_t values[] = {100, 200, 7, 300, 50, 50};  // two columns
  uint16_t out[2] = {};
  QMRCC_Interpolate1D(keys, values, 3u, 20u, 2u, out);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 300);
}

TEST(QMRCCInterpolate, KeysOutsideTheRangeGiveTheEndRows) {
  const uint16_t keys[] = {100, 200, 300};
  const uint16_t values[] = {1, 2, 3};
  struct Case {
    uint16_t key;
    uint16_t expected;
  };
  for (const Case& c : {Case{0, 1}, Case{100, 1}, Case{300, 3}, Case{65535, 3}}) {
    uint16_t out = 0;
    QMRCC_Interpolate1D(keys, values, 3u, c.key, 1u, &out);
    EXPECT_EQ(out, c.expected) << "key " << c.key;
  }
  uint16_t single = 0;
  // One key forms no segment, so its row is the answer for a key of 250 too.
  QMRCC_Interpolate1D(keys, values, 1u, uint16_t{250}, 1u, &single);
  EXPECT_EQ(single, 1);
}

TEST(QMRCCInterpolate, IntegerResultsRoundHalvesAwayFromZero) {
  // Key 1 lies halfway between the two. For -5 and 0 the midpoint -2.5 must become -3; plain
  // integer conversion would cut it to -2.
  const uint16_t keys[] = {0, 2};
  struct Case {
    int16_t a, b;
    int16_t expected;
  };
  // Midpoints: −2.5, 2.5, −0.5 and 0.5.
  for (const Case& c : {Case{-5, 0, -3}, Case{0, 5, 3}, Case{-1, 0, -1}, Case{1, 0, 1}}) {
    const int16_t values[] = {c.a, c.b};
    int16_t out = 0;
    QMRCC_Interpolate1D(keys, values, 2u, uint16_t{1}, 1u, &out);
    EXPECT_EQ(out, c.expected) << c.a << ".." << c.b;
  }
}

TEST(QMRCCInterpolate, FloatValuesAreNotRounded) {
  const float keys[] = {0.0f, 4.0f};
  const float values[] = {1.0f, 2.0f};
  float out = 0;
  // A quarter of the way from 1 to 2.
  QMRCC_Interpolate1D(keys, values, 2u, 1.0f, 1u, &out);
  EXPECT_FLOAT_EQ(out, 1.25f);
}

TEST(QMRCCInterpolate, TwoDimensionsInterpolateBothAxes) {
  const uint32_t keysA[] = {0, 10};
  const uint32_t keysB[] = {0, 100};
  // For (5, 50) the halfway row between (0, 100) and (200, 300) is (100, 200), and halfway along
  // it lies 150. The pair (20, 200) is clamped on both axes to the last value, 300.
  const uint16_t values[] = {0, 100, 200, 300};  // [a][b]
  struct Case {
    uint32_t a, b;
    uint16_t expected;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 50, 50}, Case{5, 0, 100}, Case{5, 50, 150}, Case{10, 100, 300},
                        Case{20, 200, 300}}) {
    uint16_t out = 0;
    QMRCC_Interpolate2D(keysA, keysB, values, 2u, 2u, c.a, c.b, 1u, &out);
    EXPECT_EQ(out, c.expected) << c.a << "," << c.b;
  }
}

TEST(QMRCCInterpolate, EmptyAxisWritesNothing) {
  const uint32_t keys[] = {0, 10};
  const uint16_t values[] = {1, 2, 3, 4};
  // The odd start value shows that an axis of length 0 leaves the output as it was, so a caller
  // must set it beforehand.
  uint16_t out = 777;
  QMRCC_Interpolate2D(keys, keys, values, 0u, 2u, 5u, 5u, 1u, &out);
  EXPECT_EQ(out, 777);
  QMRCC_Interpolate2D(keys, keys, values, 2u, 0u, 5u, 5u, 1u, &out);
  EXPECT_EQ(out, 777);
  QMRCC_Interpolate1D(keys, values, 0u, 5u, 1u, &out);
  EXPECT_EQ(out, 777);
}

}  // namespace
