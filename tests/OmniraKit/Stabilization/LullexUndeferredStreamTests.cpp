/*
 * Exercises the stream without delay, where each call takes one recorded orientation and at once
 * gives back a view that follows it. The follower closes a share of the remaining distance, set by
 * a gain that ramps up in steady motion and is cut by abrupt changes, and the crop constraint then
 * pulls the view along if it is too far off. The gain and the last output live in the context
 * between calls, so results depend on the order of calls since configure and begin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "OmniraKit/Stabilization/Lullex.h"
#include "OmniraKit/Stabilization/Projector.h"
#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace {

using namespace stabilization_test;

struct UndeferredFixture : ::testing::Test {
  std::unique_ptr<LullexConstraintModel> model = std::make_unique<LullexConstraintModel>();
  std::unique_ptr<LullexContext> ctx = newContext();

  // With the default values the gain grows by 0.1·0.15 = 0.015 per frame. Calling this again in
  // the middle of a test also resets the follower.
  void start(float gain = 0.1f, float ramp = 0.15f) {
    lullexBuildBoxConstraintModel(model.get(), 3, 3, 3);
    LullexConfig config = defaultConfig(0);
    config.recenterGain = gain;
    config.recenterRamp = ramp;
    ASSERT_EQ(lullexConfigure(ctx.get(), 0, model.get(), 30, config), LULLEX_SUCCESS);
    ASSERT_EQ(lullexBegin(ctx.get()), LULLEX_SUCCESS);
  }
  // The sevens show whether the call wrote an output at all.
  qzquat step(qzquat q, uint32_t format = 0) {
    qzquat out = {7, 7, 7, 7};
    lullexUndeferredStream(ctx.get(), &out, format, q);
    return out;
  }
};

TEST_F(UndeferredFixture, AStillCameraIsApproachedGeometricallyAsTheGainRamps) {
  start();
  const qzquat q = axisAngle(0, 1, 0, 2 * kDegree);  // inside the 3° box from the identity start
  double previous = angleBetween(step(q), q);
  EXPECT_EQ(ctx->undeferredGain, 0.0f);  // the jump from the identity cut the gain
  // Stopping is as abrupt a change as the jump was, 2° or 0.035 rad, so the gain is cut again and
  // the distance taken before the loop still holds.
  step(q);
  float gain = ctx->undeferredGain;
  for (int i = 0; i < 12; ++i) {
    const double distance = angleBetween(step(q), q);
    EXPECT_NEAR(ctx->undeferredGain, std::min(gain + 0.015f, 0.1f), 1e-6) << i;
    gain = ctx->undeferredGain;
    // Each frame closes the share gain of what is left. From 0 the gain passes 0.015, 0.030 and so
    // on, and reaches its cap of 0.1 on the seventh step.
    EXPECT_NEAR(distance, previous * (1 - gain), 1e-4) << i;
    previous = distance;
  }
  EXPECT_EQ(ctx->undeferredGain, 0.1f);
}

TEST_F(UndeferredFixture, AnAbruptChangeOfMotionCutsTheGainAndHoldsTheOutput) {
  start();
  for (int i = 0; i < 20; ++i) step(QZ_EYE_QUAT);
  ASSERT_EQ(ctx->undeferredGain, 0.1f);
  // A change of angular velocity of 0.011 rad lets half the gain through (t = 0.5).
  step(axisAngle(1, 0, 0, 0.011));
  // The factor t is a ceiling for the gain and not a multiplier, which would have given 0.05.
  EXPECT_NEAR(ctx->undeferredGain, 0.1f, 1e-7);  // 0.1 < 0.5: not cut, and capped
  start();
  for (int i = 0; i < 20; ++i) step(QZ_EYE_QUAT);
  const qzquat before = step(QZ_EYE_QUAT);
  const qzquat held = step(axisAngle(1, 0, 0, 0.025));  // more than 0.02 rad: gain 0
  EXPECT_EQ(ctx->undeferredGain, 0.0f);
  EXPECT_NEAR(angleBetween(held, before), 0.0, 1e-6);
}

// In a steady turn of r per frame the lag settles where (lag + r)·(1 − g) = lag. At g = 0.1 this
// is 9r: 1.8° for 0.2° a frame, but 4.5° for 0.5°, which the 3° box cuts off.
TEST_F(UndeferredFixture, ASteadyTurnSettlesAtItsLagOrRidesTheConstraintBoundary) {
  for (double degreesPerFrame : {0.2, 0.5}) {
    start();
    qzquat out{};
    qzquat q{};
    for (int i = 0; i < 400; ++i) {
      q = axisAngle(0, 1, 0, degreesPerFrame * kDegree * i);
      out = step(q);
    }
    const double lag = angleBetween(out, q) / kDegree;
    if (degreesPerFrame == 0.2) {
      EXPECT_NEAR(lag, 9 * 0.2, 0.02);  // r·(1 − g)/g
    } else {
      EXPECT_NEAR(lag, 3.0, 0.05);  // on the 3° box face
      EXPECT_NEAR(qzHitConstraint(model.get(), nullptr, q, out), 0.0f, 1e-5);
    }
  }
}

TEST_F(UndeferredFixture, NoGainMeansTheOutputMovesOnlyWhenTheConstraintPushesIt) {
  start(0.0f);
  EXPECT_NEAR(angleBetween(step(axisAngle(0, 0, 1, 2 * kDegree)), QZ_EYE_QUAT), 0.0, 1e-6);
  const qzquat pushed = step(axisAngle(0, 0, 1, 10 * kDegree));
  // The view stops slightly beyond 3°, at about 3.02°, since the cell's plane is set for the
  // middle of the cell and not for the pure roll axis.
  EXPECT_NEAR(angleBetween(pushed, axisAngle(0, 0, 1, 10 * kDegree)), 3 * kDegree * std::sqrt(1 + 2.0 / 144), 2e-4);
  EXPECT_EQ(ctx->undeferredGain, 0.0f);
}

TEST_F(UndeferredFixture, NearHalfATurnTheFollowerNeverTakesTheLongWayRound) {
  start();
  qzquat out{};
  // The angle passes π at about i = 100 and ends near π + 0.3.
  for (int i = 0; i < 200; ++i) out = step(axisAngle(0, 0, 1, kPi - 0.3 + 0.003 * i));
  // The input crossed ±π; the output trails it by a little, not by a whole turn.
  EXPECT_LT(angleBetween(out, axisAngle(0, 0, 1, kPi - 0.3 + 0.003 * 199)), 3 * kDegree * 1.01);
}

TEST_F(UndeferredFixture, FormatsAndAnUnknownFormatThatStillAdvances) {
  start();
  auto other = newContext();
  ASSERT_EQ(lullexConfigure(other.get(), 0, model.get(), 30, defaultConfig(0)), LULLEX_SUCCESS);
  lullexBegin(other.get());
  const qzquat q = axisAngle(1, 1, 0, 0.02);
  const qzquat s = step(q, 0);
  qzquat outs[4];
  for (uint32_t f = 0; f < 4; ++f) {
    // Copies the whole state back before each format, so the four outputs start from the same
    // history and differ by format alone.
    std::memcpy(other.get(), ctx.get(), sizeof(LullexContext));
    lullexUndeferredStream(other.get(), &outs[f], f, q);
  }
  // An unknown format writes no output, yet the frame still counts as motion. The state has to
  // match that of the context which ran format 3 from the same start.
  const qzquat next = step(q, 9);
  EXPECT_EQ(next.w, 7.0f);  // nothing written
  EXPECT_EQ(std::memcmp(&ctx->undeferredOutput, &other->undeferredOutput, sizeof(qzvec)), 0);  // state advanced alike
  EXPECT_NEAR(angleBetween(outs[1], conjugate(outs[0])), 0, 1e-7);
  EXPECT_NEAR(angleBetween(outs[2] * q, outs[0]), 0, 1e-6);
  EXPECT_NEAR(angleBetween(outs[3] * outs[0], q), 0, 1e-6);
  (void)s;
}

TEST_F(UndeferredFixture, ConfigureStartsTheFollowerFromACleanState) {
  // These bytes make each float a NaN, so a follower field that neither configure nor begin sets
  // would spoil the outputs below.
  std::memset(ctx.get(), 0xFF, sizeof(LullexContext));  // storage that was never cleared
  start();
  auto clean = newContext();
  ASSERT_EQ(lullexConfigure(clean.get(), 0, model.get(), 30, defaultConfig(0)), LULLEX_SUCCESS);
  lullexBegin(clean.get());
  for (int i = 0; i < 5; ++i) {
    const qzquat q = axisAngle(0, 1, 0, 0.01 * i);
    qzquat a, b;
    lullexUndeferredStream(ctx.get(), &a, 0, q);
    lullexUndeferredStream(clean.get(), &b, 0, q);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(qzquat)), 0) << i;
  }
}

}  // namespace
