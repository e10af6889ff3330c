/*
 * Checks the curve stages of the tone mapping with inputs whose answers can be worked out by hand.
 * Several cases test one stage alone. The flat-histogram case chains them: tone curve,
 * compensation, target and histogram give slopes, integration turns the slopes into a mapping in
 * the same buffer, and the gain step reads that mapping together with the inverse tone curve.
 * Slopes and gains are fixed point with 1024 as one, while entries of the final table use 128 as
 * one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/LI14_TransferFunction.h"

namespace {

// A bias of 64 means no compensation and 128 means one stop more, so the bias is a linear factor
// in steps of 1/64.
std::vector<uint16_t> compensation(uint16_t bias) {
  std::vector<uint16_t> c(LI14_COMPENSATION_SIZE);
  LI14_ComputeAutoExposureCompensation(bias, c.data());
  return c;
}

std::vector<uint16_t> linearToneCurve() {
  std::vector<uint16_t> t(1024);
  for (int i = 0; i < 1024; ++i) t[i] = static_cast<uint16_t>(i);
  return t;
}

TEST(LI14Compensation, UnityBiasIsTheIdentity) {
  const std::vector<uint16_t> c = compensation(64);
  for (uint32_t i = 0; i < LI14_COMPENSATION_SIZE; ++i) ASSERT_EQ(c[i], 16 * i);
}

// The doubled slope reaches 32 × 96 = 3072 at entry 96. The remaining 160 entries share the last
// 1024 levels, about 6.4 per entry, so the curve has to flatten there instead of clipping.
TEST(LI14Compensation, OneStopIsSlopeTwoThenAShoulderToTheTop) {
  const std::vector<uint16_t> c = compensation(128);
  for (uint32_t i = 0; i <= 96; ++i) ASSERT_EQ(c[i], 32 * i) << i;
  EXPECT_EQ(c[96], 3072);
  EXPECT_EQ(c[256], 4096);
  for (uint32_t i = 97; i < LI14_COMPENSATION_SIZE; ++i) {
    ASSERT_GE(c[i], c[i - 1]) << i;
    ASSERT_LE(c[i], 4096) << i;
  }
}

TEST(LI14InvTarget, StraightTargetAndTheSmallestMix) {
  std::vector<uint16_t> straight(LI14_INV_TARGET_SIZE), zero(LI14_INV_TARGET_SIZE), one(LI14_INV_TARGET_SIZE);
  LI14_ComputeInvTarget(8, straight.data());
  for (uint32_t j = 0; j <= 256; ++j) EXPECT_NEAR(straight[j], 4.0 * j, 1.0) << j;
  // The curve is already at its maximum at entry 256, and the extra entry 257 repeats it.
  EXPECT_EQ(straight[257], 1024);
  LI14_ComputeInvTarget(0, zero.data());
  LI14_ComputeInvTarget(1, one.data());
  // A mix of 0 has to act like 1, the smallest mix, so both give the same curve.
  EXPECT_EQ(zero, one);
  std::vector<uint16_t> s(LI14_INV_TARGET_SIZE);
  LI14_ComputeInvTarget(2, s.data());
  for (uint32_t j = 1; j < LI14_INV_TARGET_SIZE; ++j) ASSERT_GE(s[j], s[j - 1]) << j;
}

TEST(LI14Integration, EqualSlopesGiveTheIdentityMapping) {
  // The integration works in place: it reads slopes and leaves the mapping in the same array. A
  // slope of 1024 advances the mapping by 1024 / 64 = 16 levels per entry.
  std::vector<uint16_t> s(LI14_SLOPES_SIZE, 1024);
  LI14_IntegrateTransferFunction(409, 2560, s.data());
  for (uint32_t j = 0; j <= 64; ++j) ASSERT_EQ(s[j], 16 * j) << j;
}

TEST(LI14Integration, SlopesStayInsideTheLimitsWhenBalanced) {
  // Excess above the upper limit and deficit below the lower one balance: no limit moves.
  std::vector<uint16_t> s(LI14_SLOPES_SIZE, 1024);
  s[10] = 2560 + 300;
  s[40] = 409 - 300;
  LI14_IntegrateTransferFunction(409, 2560, s.data());
  for (uint32_t j = 1; j <= 64; ++j) {
    const int step = s[j] - s[j - 1];
    // Steps of the mapping are slopes / 64 (to within rounding of the smoothing and the scaling).
    EXPECT_GE(step, 409 / 64 - 1) << j;
    // Integer division makes the bounds 5 and 41 levels per step, against 16 for a slope of one.
    EXPECT_LE(step, 2560 / 64 + 1) << j;
  }
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[64], 1024);
}

TEST(LI14TransferFunction, FlatHistogramWithALinearCurveStaysNearUnity) {
  const std::vector<uint16_t> tone = linearToneCurve();
  const std::vector<uint16_t> c = compensation(64);
  std::vector<uint16_t> target(LI14_INV_TARGET_SIZE);
  LI14_ComputeInvTarget(8, target.data());
  // 4096 bins of 100 counts add up to the 409600 passed below as the total.
  const std::vector<uint16_t> histogram(4096, 100);
  std::vector<uint16_t> slopes(LI14_SLOPES_SIZE);
  LI14_GetTransferFunctionDerivative(tone.data(), c.data(), target.data(), histogram.data(), 409600, slopes.data());
  // The knots quantise the mapping to whole levels: single slopes jitter, their mean is unity.
  double mean = 0;
  // The first and last slopes are left out, which leaves 62 values and explains the divisor.
  for (uint32_t j = 1; j < 63; ++j) {
    EXPECT_NEAR(slopes[j], 1024, 128) << j;
    mean += slopes[j] / 62.0;
  }
  EXPECT_NEAR(mean, 1024, 8);
  // This overwrites the slopes with the mapping, so the slope checks have to come before it.
  LI14_IntegrateTransferFunction(409, 2560, slopes.data());
  for (uint32_t j = 0; j <= 64; ++j) EXPECT_NEAR(slopes[j], 16.0 * j, 8) << j;
  std::vector<uint16_t> inverse(LI14_INV_TONE_CURVE_SIZE), gain(LI14_GAIN_CURVE_SIZE);
  LI14_inverseToneCurve(tone.data(), inverse.data());
  for (uint32_t q = 0; q < 256; ++q) ASSERT_EQ(inverse[q], 4 * q) << q;
  EXPECT_EQ(inverse[256], 1024);
  LI14_SwitchSpaceAndComputeGain(tone.data(), inverse.data(), slopes.data(), gain.data());
  for (uint32_t k = 16; k < LI14_GAIN_CURVE_SIZE; ++k) EXPECT_NEAR(gain[k], 1024, 110) << k;
}

TEST(LI14Table, ZeroStrengthIsUnityAndSkynessHalvesTheStrength) {
  const std::vector<uint16_t> c = compensation(64);
  std::vector<uint16_t> gain(LI14_GAIN_CURVE_SIZE, 2048);  // a gain of 2 everywhere
  std::vector<int16_t> table(4098);
  LI14_ScaleGainAndFitSpline(gain.data(), c.data(), 0, 0, 1024, 1.0f, table.data());
  for (int16_t v : table) ASSERT_EQ(v, 128);

  std::vector<int16_t> full(4098), half(4098);
  LI14_ScaleGainAndFitSpline(gain.data(), c.data(), 200, 0, 1024, 1.0f, full.data());
  LI14_ScaleGainAndFitSpline(gain.data(), c.data(), 200, 0, 1024, 0.5f, half.data());
  // With gain 2, an entry is 128 × (1 + S / 256): halving S halves the boost.
  EXPECT_EQ(full[100], 128 + (128 * 200) / 256);
  // Full strength gives 128 + 100 = 228, and half strength gives 128 + 50 = 178.
  EXPECT_EQ(half[100], 128 + (128 * 100) / 256);
  // The gain correction scales the strength above the floor.
  std::vector<int16_t> floorOnly(4098);
  // A gain correction of 0 removes the part above the floor, so strength 200 acts as 64 and the
  // entry is 128 + 32 = 160.
  LI14_ScaleGainAndFitSpline(gain.data(), c.data(), 200, 64, 0, 1.0f, floorOnly.data());
  EXPECT_EQ(floorOnly[100], 128 + (128 * 64) / 256);
}

}  // namespace
