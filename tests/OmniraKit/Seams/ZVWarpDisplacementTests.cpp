/*
 * Checks how a closed seam, one row per column, becomes the block of kernel uniforms and then a
 * smoothed displacement field. The tests follow the data: a row turns into a signed shift in
 * texels, the shift into a pair of offsets per column, the pairs into running sums, and windows
 * over those sums into the faded field. Helpers at the top fix the map at 1024 by 148 and fill the
 * uniforms with a byte pattern before each call.
 */
#include "OmniraKit/Seams/ZVWarpDisplacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

using Uniforms = ZVWarpDisplacement::Uniforms;

namespace {

// The expected values fit one straight line, row * 0.05 * 1024 / 148 - 0.04 * 1024. Row 0 gives
// -40.96 and row 118 gives 40.822 - 40.96 = -0.138, so the sign changes between rows 118 and 119.
float fDisp(int32_t row) {
  return ZVWarpDisplacement::yDisp_to_fDisp(row, 1024, 148, 0.04f, 0.01f);
}

std::unique_ptr<Uniforms> uniformsOf(const std::vector<int32_t>& seam, ZVWarpDisplacement::LensShift shift) {
  auto uniforms = std::make_unique<Uniforms>();
  // The fill makes a field that processShortestPath leaves unwritten show up as garbage, where
  // zeroed memory could pass for a correct 0.
  std::memset(uniforms.get(), 0xA5, sizeof(Uniforms));
  EXPECT_TRUE(ZVWarpDisplacement::processShortestPath(seam, shift, *uniforms));
  return uniforms;
}

}  // namespace

TEST(ZVWarpDisplacement, SeamRowsBecomeDisplacementsInTexels) {
  EXPECT_NEAR(fDisp(0), -40.96f, 1e-4f);
  EXPECT_NEAR(fDisp(118), -0.138f, 1e-3f);
  EXPECT_NEAR(fDisp(147), 9.894f, 1e-3f);
  EXPECT_LT(fDisp(118), 0.0f);
  EXPECT_GT(fDisp(119), 0.0f);
}

TEST(ZVWarpDisplacement, UniformsHaveTheKernelsLayoutAndHeader) {
  EXPECT_EQ(offsetof(Uniforms, zeroFadingRow), 12u);
  EXPECT_EQ(offsetof(Uniforms, zeroFadingFactorInverse), 28u);
  // The offsets follow from the array sizes: 1024 pairs of floats take 8192 bytes, so the sums
  // start at 32 + 8192 = 8224, and 1024 floats later the next array starts at 12320.
  EXPECT_EQ(offsetof(Uniforms, pairs), 32u);
  EXPECT_EQ(offsetof(Uniforms, horizontalSums), 8224u);
  EXPECT_EQ(offsetof(Uniforms, verticalSums), 12320u);

  const auto u = uniformsOf(std::vector<int32_t>(1024, 118), {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(u->halfWidth, 512);
  EXPECT_EQ(u->aspectRatio, 2.0f);
  EXPECT_EQ(u->sumHalfSizeFactor, 0.35355338f);
  EXPECT_EQ(u->zeroFadingRow, 192);
  // The half size at row 192 is 45.43, checked below, and the header holds the next whole number
  // up.
  EXPECT_EQ(u->sumHalfSize, 46);
  // The fade spans the 64 rows from row 192 to the middle row 256.
  EXPECT_EQ(u->zeroFadingFactorInverse, 1.0f / 64.0f);
  EXPECT_NEAR(ZVWarpDisplacement::computeSumHalfSizeWithY(192, 512, 0.35355338, 2.0), 45.4316, 1e-4);
}

TEST(ZVWarpDisplacement, PairsFollowTheEpipolarDirectionOfTheLensOffset) {
  struct Case {
    const char* name;
    ZVWarpDisplacement::LensShift shift;
    int column;
    float wx, wy;  // for a displacement d of the seam row
  };
  const int32_t row = 40;
  // Row 40 gives d = -27.12, so column 0 of the x case expects wx = 0.0265. The z case has an
  // offset of length 3 yet expects plain d / 512, so only the direction of the offset counts.
  const float d = fDisp(row);
  const Case cases[] = {
      // An offset along x: the tangent points against it, flipping at the quarter turns.
      {"x, column 0", {1.0f, 0.0f, 0.0f}, 0, -d / 1024.0f, 0.0f},
      {"x, half turn", {1.0f, 0.0f, 0.0f}, 512, d / 1024.0f, 0.0f},
      // An offset along z alone: the tangent is (0, −1) everywhere, so only wy = d / 512.
      {"z", {0.0f, 0.0f, 3.0f}, 700, 0.0f, d / 512.0f},
      // No offset (an unknown calibration): no displacement, and never NaN.
      {"none", {0.0f, 0.0f, 0.0f}, 300, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const auto u = uniformsOf(std::vector<int32_t>(1024, row), c.shift);
    EXPECT_NEAR(u->pairs[c.column][0], c.wx, 1e-6f) << c.name;
    EXPECT_NEAR(u->pairs[c.column][1], c.wy, 1e-6f) << c.name;
    // The checks above look at one column, so the whole ring is scanned for NaN here, and the
    // assertion stops at the first one found.
    for (int i = 0; i < 1024; ++i) {
      ASSERT_FALSE(std::isnan(u->pairs[i][0]) || std::isnan(u->pairs[i][1])) << c.name << " column " << i;
    }
  }
  const auto none = uniformsOf(std::vector<int32_t>(1024, row), {});
  EXPECT_EQ(none->totalHorizontal, 0.0f);
  EXPECT_EQ(none->totalVertical, 0.0f);
}

TEST(ZVWarpDisplacement, PrefixSumsRunOverThePairsAndGiveTheTotals) {
  std::vector<int32_t> seam(1024);
  // The rows climb by 7 and drop back at column 22, where 154 % 148 = 6. Neighbouring columns
  // therefore differ, and a sum shifted by one column would not match.
  for (int i = 0; i < 1024; ++i) seam[static_cast<size_t>(i)] = (i * 7) % 148;
  const auto u = uniformsOf(seam, {2.0f, -1.0f, 0.5f});
  float x = 0.0f, y = 0.0f;
  for (int i = 0; i < 1024; ++i) {
    x += u->pairs[i][0];
    y += u->pairs[i][1];
    // Exact equality holds only if the sums are built by the same float additions in the same
    // order. Entry i already includes pair i.
    ASSERT_EQ(u->horizontalSums[i], x) << i;
    ASSERT_EQ(u->verticalSums[i], y) << i;
  }
  // Since entry 0 holds pair 0, this difference leaves the first column out of the total.
  EXPECT_EQ(u->totalHorizontal, u->horizontalSums[1023] - u->horizontalSums[0]);
  EXPECT_EQ(u->totalVertical, u->verticalSums[1023] - u->verticalSums[0]);

  // A seam one column short is refused, and the zeroed header shows that halfWidth was not written
  // before the refusal.
  Uniforms untouched{};
  EXPECT_FALSE(ZVWarpDisplacement::processShortestPath(std::vector<int32_t>(1023, 118), {}, untouched));
  EXPECT_EQ(untouched.halfWidth, 0);
}

TEST(ZVWarpDisplacement, PrefixSumWindowsIntegrateTheStepFunction) {
  // Values 1, 2, 3, 4 on [0, 1), [1, 2), [2, 3), [3, 4).
  const std::vector<float> sums = {1.0f, 3.0f, 6.0f, 10.0f};
  // Both ends count: 2 + 3 = 5, read as 6 - 1. A window from index 0 has no earlier entry to
  // subtract.
  EXPECT_EQ(ZVWarpDisplacement::sumOnInterval(sums, 1, 2), 5.0f);
  EXPECT_EQ(ZVWarpDisplacement::sumOnInterval(sums, 0, 3), 10.0f);
  EXPECT_EQ(ZVWarpDisplacement::valAtPoint(sums, 0), 1.0f);
  EXPECT_EQ(ZVWarpDisplacement::valAtPoint(sums, 3), 4.0f);
  struct Case {
    float x0, x1, sum;
  };
  const Case cases[] = {
      {1.25f, 1.75f, 1.0f},  // inside one step
      {0.5f, 1.5f, 1.5f},    // across one boundary
      {0.5f, 2.5f, 4.0f},    // across a whole step
      {-0.5f, 0.5f, 0.5f},   // before the start the padding reads nothing
      {3.5f, 5.5f, 2.0f},    // past the end likewise
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ZVWarpDisplacement::sumOnIntervalInterpolated(sums, c.x0, c.x1), c.sum) << c.x0 << " … " << c.x1;
  // The window from 0.5 to 2.5 holds 0.5 * 1 + 2 + 0.5 * 3 = 4 over a length of 2.
  EXPECT_FLOAT_EQ(ZVWarpDisplacement::averageOnIntervalInterpolated(sums, 0.5f, 2.5f), 2.0f);
}

TEST(ZVWarpDisplacement, SmoothedFieldFadesInWindowMeansRoundTheRingAndMirrors) {
  // Field row r stands for picture row 192 + r, so the 128 rows cover 192 to 319 and row 64 is the
  // middle row 256.
  constexpr int width = 1024, height = 512, rows = 128;
  // A constant field: every window mean round the ring is the constant, ends included, so each
  // row is the constant faded by its distance from row 192.
  std::vector<float> constant(2 * width);
  for (int x = 0; x < width; ++x) constant[2 * x] = 0.5f, constant[2 * x + 1] = -0.25f;
  auto field = ZVWarpDisplacement::integralImageDisplacementMap(constant, width, height);
  ASSERT_EQ(field.size(), static_cast<size_t>(rows) * width * 2);
  const auto at = [&](const std::vector<float>& f, int row, int x, int c) {
    return f[(static_cast<size_t>(row) * width + x) * 2 + c];
  };
  for (int row : {0, 1, 32, 63})
    for (int x : {0, 1, 511, 1022, 1023}) {
      const float fade = static_cast<float>(row) / 64.0f;
      EXPECT_NEAR(at(field, row, x, 0), 0.5f * fade, 2e-5f) << row << " " << x;
      EXPECT_NEAR(at(field, row, x, 1), -0.25f * fade, 2e-5f) << row << " " << x;
    }

  // One column of 1: its windows reach across the ring's end, and the rows below the middle
  // mirror the rows above.
  std::vector<float> spike(2 * width, 0.0f);
  spike[0] = 1.0f;
  field = ZVWarpDisplacement::integralImageDisplacementMap(spike, width, height);
  EXPECT_EQ(at(field, 64, 0, 0), 1.0f) << "the middle row holds the pairs";
  EXPECT_EQ(at(field, 64, 1, 0), 0.0f);
  for (int x = 0; x < width; ++x) EXPECT_EQ(at(field, 0, x, 0), 0.0f) << "row 192 fades to nothing";
  EXPECT_GT(at(field, 10, 1023, 0), 0.0f) << "the last column's window holds column 0";
  EXPECT_NEAR(at(field, 10, 1023, 0), at(field, 10, 1, 0), 1e-6f) << "symmetric about column 0";
  // Rows r and 128 - r match, so 127 pairs with 1 and row 0 has no partner.
  for (int x : {0, 5, 1023}) EXPECT_EQ(at(field, 127, x, 0), at(field, 1, x, 0));
  float total = 0;
  // Row 32 fades by 32 / 64, so the spike of 1, spread over its windows, adds up to 0.5.
  for (int x = 0; x < width; ++x) total += at(field, 32, x, 0);
  EXPECT_NEAR(total, 0.5f, 1e-4f) << "window means keep the ring's total, faded by half";

  EXPECT_TRUE(ZVWarpDisplacement::integralImageDisplacementMap(spike, width - 1, height).empty());
  EXPECT_TRUE(ZVWarpDisplacement::integralImageDisplacementMap(spike, width, 0).empty());
}
