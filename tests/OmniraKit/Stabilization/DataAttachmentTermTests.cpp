/*
 * Checks the constant vector that a data attachment term renders for the minimizer, row by row. A
 * term holds a value, a velocity and an acceleration, from which two samples before the block are
 * derived; an anchor after the block and optional targets add the rest. Expected rows come first
 * from hand-worked numbers, then from numerical gradients of an energy written out in double, and
 * last from comparing renders with and without targets. The minimizer types serve only as template
 * arguments that carry the block length and weights.
 */
#include "OmniraKit/Stabilization/DataAttachmentTerm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OmniraKit/Stabilization/Minimizer.h"

namespace {

// Stands in for the projection the minimizer type asks for; no test here runs a minimization.
struct NoProjection {
  void operator()(unsigned) {}
};

template <unsigned Smooth, unsigned Target>
using Coarse = Minimizer<15, Smooth, Target, 4, NoProjection>;
template <unsigned Smooth>
using Fine = Minimizer<10, Smooth, 50, 1, NoProjection>;

qzvec all(float v) { return {v, v, v}; }

TEST(DataAttachmentTerm, RendersTheBoundaryValuesAndTheEndAnchor) {
  // The velocity exceeds the trend step by 0.5 - 0.2 = 0.3, so x[-1] = 1 - 0.3 = 0.7 and x[-2] = 1
  // + 0.1 - 0.6 = 0.5. With s = 0.5, row 0 is -4 * 0.7 - 2 * 0.7 + 0.5 = -3.7. The anchor of 2
  // enters the last two rows with factors 1 and -3.
  const DataAttachmentTerm term = {all(1.0f), all(0.5f), all(0.1f)};
  qzvec r[15];
  term.render<Coarse<50, 100>>(r, all(2.0f), all(0.2f));
  // x[−1] = 0.7 and x[−2] = 0.5.
  const float expected[15] = {-3.7f, 0.7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.0f, -6.0f};
  for (int k = 0; k < 15; ++k) {
    EXPECT_FLOAT_EQ(r[k].x, expected[k]) << k;
    EXPECT_FLOAT_EQ(r[k].y, expected[k]) << k;
    EXPECT_FLOAT_EQ(r[k].z, expected[k]) << k;
  }
  // A free end ignores its anchor; with no smoothness mix x[−2] has no say.
  term.render<Coarse<0, 0>>(r, all(1e6f), all(0.2f));
  // The huge anchor would swamp the last rows if any of it leaked through a zero target weight.
  EXPECT_FLOAT_EQ(r[0].x, -4 * 0.7f);
  EXPECT_EQ(r[1].x, 0.0f);
  EXPECT_EQ(r[13].x, 0.0f);
  EXPECT_EQ(r[14].x, 0.0f);
  // Velocity equal to the trend step and no acceleration put both boundary values at value.
  const DataAttachmentTerm steady = {all(0.4f), all(0.2f), all(0.0f)};
  steady.render<Fine<25>>(r, all(0.0f), all(0.2f));
  EXPECT_FLOAT_EQ(r[0].x, -(4 + 2 * 0.25f) * 0.4f);
  EXPECT_FLOAT_EQ(r[1].x, 2 * 0.25f * 0.4f);
}

// The block energy of the frame-rate minimizer with targets, in double, for checking gradients.
double blockEnergy(const std::vector<double>& x, double s, double before2, double before1, double anchor,
                   const double* p, const double* q, const double* c) {
  // Indices -2, -1 and 10 read the fixed samples around the block, so the sums need no special
  // cases at its ends.
  auto at = [&](int k) { return k == -2 ? before2 : k == -1 ? before1 : k == 10 ? anchor : x[k]; };
  double e = 0;
  for (int k = 0; k <= 9; ++k) e += (1 - s) * std::pow(at(k) - at(k - 1) - p[k], 2);
  // These are the same ten steps as in the line above, now measured against q of the sample they
  // leave. The step into the block leaves sample -1, which has no target, so zero is used.
  for (int k = -1; k <= 8; ++k) e += (1 - s) * std::pow(at(k + 1) - at(k) - (k >= 0 ? q[k] : 0), 2);
  for (int k = -1; k <= 8; ++k) e += s * std::pow(at(k + 1) - 2 * at(k) + at(k - 1) - (k >= 0 ? c[k] : 0), 2);
  // The factor 0.5 is the target weight of 50 in Fine. The terms reaching the anchor use the last
  // targets, q[9] and c[9], and the second difference also touches row 8.
  e += 0.5 * ((1 - s) * std::pow(at(10) - at(9) - q[9], 2) + s * std::pow(at(10) - 2 * at(9) + at(8) - c[9], 2));
  return e;
}

// Every row of the rendered term, row 8 included, is the gradient at x = 0 of the block energy
// measured against the targets, so the minimizer settles where that energy is least.
template <unsigned Smooth>
void expectGradientOfTheTargetEnergy() {
  const double s = Smooth / 100.0;
  qzvec p[10], q[10], c[10];
  double pd[10], qd[10], cd[10];
  for (int k = 0; k < 10; ++k) {
    p[k] = {float(0.01 * std::sin(k)), 0, 0};
    q[k] = {float(0.02 * std::cos(2 * k)), 0, 0};
    c[k] = {float(0.015 * std::sin(3 * k + 1)), 0, 0};
    // The doubles are copied from the rounded floats so that both sides work from identical
    // targets.
    pd[k] = p[k].x;
    qd[k] = q[k].x;
    cd[k] = c[k].x;
  }
  const DataAttachmentTerm term = {{0.3f, 0, 0}, {0.05f, 0, 0}, {0.01f, 0, 0}};
  qzvec r[10];
  term.render<Fine<Smooth>>(r, {0.8f, 0, 0}, {0.02f, 0, 0}, p, q, c);
  const double e = 0.05 - 0.02;
  // The boundary samples are worked out apart from the term: e = 0.03 gives 0.27 and 0.25.
  const double before1 = 0.3 - e, before2 = 0.3 + 0.01 - 2 * e;
  std::vector<double> zero(10, 0.0);
  for (int k = 0; k < 10; ++k) {
    // The energy is quadratic, so a central difference gives its gradient exactly apart from
    // rounding, and the step size adds no error of its own.
    std::vector<double> plus = zero, minus = zero;
    plus[k] = 1e-4;
    minus[k] = -1e-4;
    const double gradient = (blockEnergy(plus, s, before2, before1, 0.8, pd, qd, cd) -
                             blockEnergy(minus, s, before2, before1, 0.8, pd, qd, cd)) /
                            2e-4;
    EXPECT_NEAR(r[k].x, gradient, 2e-5) << "row " << k << " at S = " << Smooth;
  }
}

TEST(DataAttachmentTerm, FineTermIsTheGradientOfTheEnergyMeasuredAgainstTheTargets) {
  expectGradientOfTheTargetEnergy<0>();
  expectGradientOfTheTargetEnergy<25>();
  expectGradientOfTheTargetEnergy<50>();
  expectGradientOfTheTargetEnergy<75>();
  expectGradientOfTheTargetEnergy<100>();
}

template <unsigned Smooth>
void expectTargetsActOnlyThroughTheirWeights() {
  const DataAttachmentTerm term = {{0.3f, -0.1f, 2}, {0.05f, 0.01f, 0}, {0.01f, 0, -0.5f}};
  const qzvec anchor = {0.8f, 0.1f, 2.2f}, step = {0.02f, 0, 0.1f};
  qzvec zero[10] = {}, some[10];
  for (int k = 0; k < 10; ++k) some[k] = {0.01f * k, -0.02f, 0.03f * (k % 3)};
  // Null and all-zero targets must match the plain render exactly, also when mixed in one call.
  qzvec three[10], withZero[10], withNull[10], onlyBackward[10], onlyForward[10], onlySecond[10];
  term.render<Fine<Smooth>>(three, anchor, step);
  term.render<Fine<Smooth>>(withZero, anchor, step, zero, zero, zero);
  term.render<Fine<Smooth>>(withNull, anchor, step, nullptr, nullptr, nullptr);
  term.render<Fine<Smooth>>(onlyBackward, anchor, step, some, nullptr, nullptr);
  term.render<Fine<Smooth>>(onlyForward, anchor, step, nullptr, some, zero);
  term.render<Fine<Smooth>>(onlySecond, anchor, step, zero, nullptr, some);
  for (int k = 0; k < 10; ++k) {
    for (int a = 0; a < 3; ++a) {
      const float base = (&three[k].x)[a];
      EXPECT_EQ((&withZero[k].x)[a], base) << k;
      EXPECT_EQ((&withNull[k].x)[a], base) << k;
      // Velocity targets weigh 2(1 − s), second-difference targets 2s.
      if (Smooth == 100) {
        EXPECT_EQ((&onlyBackward[k].x)[a], base) << k;
        EXPECT_EQ((&onlyForward[k].x)[a], base) << k;
      }
      if (Smooth == 0) {
        EXPECT_EQ((&onlySecond[k].x)[a], base) << k;
      }
    }
  }
  if (Smooth != 100) {
    // The x targets rise by 0.01 per row, so row 3 keeps 2(1 - s) * (0.04 - 0.03). The constant y
    // targets would cancel here.
    EXPECT_NE(onlyBackward[3].x, three[3].x);
  }
  if (Smooth != 0) {
    // A linear ramp such as x cancels in a second difference, so z is read: targets 0.06, 0 and
    // 0.03 around row 3 leave -2s * 0.09.
    EXPECT_NE(onlySecond[3].z, three[3].z);
  }
}

// At 0 and 100 a whole family of targets must drop out; the mixes between them check that both
// families act.
TEST(DataAttachmentTerm, ZeroOrAbsentTargetsRenderTheBoundaryTermAlone) {
  expectTargetsActOnlyThroughTheirWeights<0>();
  expectTargetsActOnlyThroughTheirWeights<25>();
  expectTargetsActOnlyThroughTheirWeights<50>();
  expectTargetsActOnlyThroughTheirWeights<75>();
  expectTargetsActOnlyThroughTheirWeights<100>();
}

}  // namespace
