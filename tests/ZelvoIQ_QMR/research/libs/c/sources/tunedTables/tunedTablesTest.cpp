/*
 * Checks the tuned tone curves, the tuned 3D colour tables and the Lut3d class that owns a copy of
 * such a table. The curves and tables are reached through getPointer functions, which return null
 * for an unknown number, and are compared with reference points and with general rules such as
 * rising order and a neutral grey axis. Lut3d is then tested for what it adds: a colour
 * temperature, bounds-checked access, deep copies and a zero table when there is no tuned one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/Lut3d.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedLuts.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"

namespace {

// One row of reference values; values[k] is the curve's output at kSampleInputs[k], so the two
// arrays must keep the same order.
struct CurveSamples {
  int curve;
  uint16_t values[8];  // at 0, 16, 64, 128, 256, 512, 768, 1023
};

constexpr int kSampleInputs[8] = {0, 16, 64, 128, 256, 512, 768, 1023};

TEST(TunedTCs, CurvesPassThroughTheirReferenceValuesAndNeverFall) {
  const CurveSamples samples[] = {
      {tunedTCs::flat_direct, {0, 53, 165, 268, 437, 707, 894, 1023}},
      {tunedTCs::flat_inverse, {0, 5, 19, 45, 120, 314, 586, 1023}},
      {tunedTCs::zelvo_color_direct, {0, 31, 111, 202, 363, 661, 885, 1023}},
      {tunedTCs::zelvo_color_inverse, {0, 8, 35, 75, 170, 380, 621, 1023}},
      {tunedTCs::sRGB_direct, {0, 97, 267, 381, 538, 738, 892, 1023}},
      {tunedTCs::sRGB_inverse, {0, 3, 11, 23, 60, 231, 560, 1023}},
      {tunedTCs::TC_full_direct, {0, 159, 376, 514, 688, 863, 963, 1023}},
      {tunedTCs::TC_flatMode_direct, {0, 218, 451, 585, 729, 875, 962, 1023}},
  };
  for (const CurveSamples& s : samples) {
    const uint16_t* curve = tunedTCs::getPointer(s.curve);
    ASSERT_NE(curve, nullptr);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(curve[kSampleInputs[k]], s.values[k]) << "curve " << s.curve;
    // The samples leave wide gaps, so the rising order is checked at every step. Equal neighbours
    // are allowed.
    for (int i = 1; i < tunedTCs::kCurveSize; ++i)
      ASSERT_GE(curve[i], curve[i - 1]) << "curve " << s.curve << " at " << i;
  }
}

// An inverse is found at the number after its direct curve, so the numbering of the curves must
// keep these pairs together. An exact round trip is impossible where the direct curve is flatter
// than one: sRGB maps the 256 inputs from 768 to 1023 onto 892 to 1023, just 132 levels, so inputs
// have to share outputs.
TEST(TunedTCs, EachInverseUndoesItsDirectCurveWithinTwoLevels) {
  for (int direct : {tunedTCs::flat_direct, tunedTCs::zelvo_color_direct, tunedTCs::sRGB_direct}) {
    const uint16_t* d = tunedTCs::getPointer(direct);
    const uint16_t* inv = tunedTCs::getPointer(direct + 1);
    for (int i = 0; i < tunedTCs::kCurveSize; ++i) ASSERT_LE(std::abs(inv[d[i]] - i), 2) << direct << " at " << i;
  }
}

// The valid numbers end at 8, so -1 and 9 test the first value outside on either side.
TEST(TunedTCs, StaticToneMappingIsUnityAndOutOfRangeIsNull) {
  const uint16_t* flat = tunedTCs::getPointer(tunedTCs::TC_staticToneMapping);
  for (int i = 0; i < tunedTCs::kCurveSize; ++i) ASSERT_EQ(flat[i], 4096);
  EXPECT_EQ(tunedTCs::getPointer(-1), nullptr);
  EXPECT_EQ(tunedTCs::getPointer(9), nullptr);
}

// Index of a planar table with 33 nodes per axis: 35937 is 33 cubed, 1089 is 33 squared, and blue
// varies fastest. Channel 1 at node (8, 8, 8) is 35937 + 8712 + 264 + 8 = 44921.
uint16_t lutValue(const uint16_t* lut, int c, int r, int g, int b) { return lut[c * 35937 + r * 1089 + g * 33 + b]; }

TEST(TunedLuts, ReferencePointsAndTheGreyAxis) {
  struct Point {
    int illuminant;
    int r, g, b;
    uint16_t out[3];
  };
  const Point points[] = {
      {tunedLuts::A, 32, 0, 0, {57518, 20148, 12280}},     {tunedLuts::A, 0, 0, 32, {18184, 11552, 46434}},
      {tunedLuts::D50, 32, 0, 0, {65535, 0, 0}},           {tunedLuts::D50, 8, 0, 0, {18660, 0, 0}},
      {tunedLuts::D50, 0, 0, 24, {0, 0, 61474}},           {tunedLuts::A, 16, 16, 16, {32769, 32765, 32769}},
      {tunedLuts::D50, 16, 16, 16, {32769, 32765, 32769}}, {tunedLuts::D78, 8, 8, 8, {16384, 16384, 16384}},
  };
  for (const Point& p : points)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(lutValue(tunedLuts::getPointer(p.illuminant), c, p.r, p.g, p.b), p.out[c])
          << p.illuminant << " (" << p.r << "," << p.g << "," << p.b << ") channel " << c;
  for (int illuminant : {tunedLuts::A, tunedLuts::D50, tunedLuts::D78}) {
    const uint16_t* lut = tunedLuts::getPointer(illuminant);
    // Nodes are 2048 apart, so grey node 16 should be near 32768. Node 32 would be 65536, which
    // does not fit in 16 bits, hence the clamp to 65535.
    for (int i = 0; i < 33; ++i)
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(lutValue(lut, c, i, i, i) - std::min(2048 * i, 65535)), 3) << illuminant << " grid " << i;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(lutValue(lut, c, 32, 32, 32), 65535);
      EXPECT_EQ(lutValue(lut, c, 0, 0, 0), 0);
    }
  }
  // 5 bits give 32 intervals, which need the 33 nodes used above.
  EXPECT_EQ(tunedLuts::LUTprec(), 5u);
  EXPECT_EQ(tunedLuts::getPointer(3), nullptr);
}

// With equal values, the two illuminants differ in a Lut3d by their temperature, 5000 against
// 7800.
TEST(TunedLuts, D78SharesTheD50Values) {
  const uint16_t* d50 = tunedLuts::getPointer(tunedLuts::D50);
  const uint16_t* d78 = tunedLuts::getPointer(tunedLuts::D78);
  EXPECT_TRUE(std::equal(d50, d50 + tunedLuts::kNbElements, d78));
}

// An unknown illuminant still gets storage of full size, 3 * 33 * 33 * 33 = 107811 elements, so
// its reads give 0 at a temperature of 0.
TEST(Lut3d, IlluminantsGiveTheirTemperatureAndOthersAZeroTable) {
  struct Case {
    int illuminant;
    uint16_t temperature;
  };
  for (const Case& c : {Case{0, 2800}, Case{1, 5000}, Case{2, 7800}, Case{-1, 0}, Case{7, 0}}) {
    const Lut3d lut(c.illuminant);
    EXPECT_EQ(lut.getTemperature(), c.temperature);
    EXPECT_EQ(lut.getNumElement(), 107811u);
    EXPECT_EQ(lut.getSize(), 33);
    if (c.temperature == 0) {
      EXPECT_EQ(lut.getElement(0, 32, 32, 32), 0);
    } else {
      EXPECT_EQ(lut.getElement(0, 32, 32, 32), 65535);
      EXPECT_EQ(lut.getElement(1, 8, 8, 8), 16384);
    }
  }
}

TEST(Lut3d, ElementAccessPastTheEndIsRefused) {
  Lut3d lut(tunedLuts::D50);
  EXPECT_EQ(lut.getElement(107811u), 0);
  // The last valid index is the third channel of the white node, hence 65535; one further on is
  // refused and reads as 0.
  EXPECT_EQ(lut.getElement(107810u), 65535);
  testing::internal::CaptureStdout();
  lut.setElement(107811u, 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ATTENTION: Index value to write to Lut not valid\n");
  lut.setElement(5, 7);
  EXPECT_EQ(lut.getElement(5u), 7);
}

// A write to the copy must not show in the original, whose first element is the 0 of the black
// node. The chain goes on through assignment, where assigning an object to itself must keep the
// 1234, and through release, after which reads give 0.
TEST(Lut3d, CopiesAreDeepAndReleaseLeavesNoStorage) {
  Lut3d original(tunedLuts::A);
  Lut3d copy(original);
  copy.setElement(0, 1234);
  EXPECT_EQ(original.getElement(0u), 0);
  Lut3d assigned;
  assigned = copy;
  assigned = assigned;
  EXPECT_EQ(assigned.getElement(0u), 1234);
  EXPECT_EQ(assigned.getTemperature(), 2800);
  assigned.releaseMemory();
  EXPECT_EQ(assigned.getElement(0u), 0);
  // Two nodes per axis make 3 * 8 = 24 elements, and (2, 1, 1, 1) is the last of them.
  const std::vector<uint16_t> data(3 * 2 * 2 * 2, 9);
  const Lut3d small(data.data(), 2, 6500);
  EXPECT_EQ(small.getNumElement(), 24u);
  EXPECT_EQ(small.getElement(2, 1, 1, 1), 9);
}

TEST(Lut3d, MissingTableInitialisesZeroWithTheWarning) {
  Lut3d lut(tunedLuts::D50);
  testing::internal::CaptureStdout();
  // The table held D50 values until now, so a 0 at the white node shows that they were cleared and
  // not left in place.
  lut.initMemory(9);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: tunedLut pointer not valid. Memory initialized to zero./n");
  EXPECT_EQ(lut.getElement(0, 32, 32, 32), 0);
}

}  // namespace
