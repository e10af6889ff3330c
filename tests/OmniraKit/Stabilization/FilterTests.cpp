/*
 * Checks what a Filter sets up for one smoothing pass and what it writes back: the sample buffer,
 * the junction and trend, the rest test at the end, the fine-scale targets and the flushed output.
 * The tests share one order: configure starts a context and poisons its buffer, submit feeds
 * orientations generated from the frame number, then a Filter built over ctx->sampleBuffer is
 * inspected. Because a Filter reads its context when it is built, frames must be submitted first.
 */
#include "OmniraKit/Stabilization/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace {

using namespace stabilization_test;

struct FilterFixture : ::testing::Test {
  std::unique_ptr<LullexConstraintModel> model = std::make_unique<LullexConstraintModel>();
  std::unique_ptr<LullexContext> ctx = newContext();

  // The frame rate doubles with each level, 30 at level 0 and 60 at level 1, so the operating
  // scale stays at 30 samples a second. Poisoning comes after lullexBegin so that starting the
  // stream cannot clear it again. NaN compares unequal to everything, so a stale x that reaches a
  // result fails the assertions.
  void configure(uint32_t levels, LullexConfig config) {
    lullexBuildBoxConstraintModel(model.get(), 3, 3, 3);
    ASSERT_EQ(lullexConfigure(ctx.get(), levels, model.get(), 30.0f * (1 << levels), config), LULLEX_SUCCESS);
    lullexBegin(ctx.get());
    // Leftovers of earlier passes must never be read: poison the working buffer.
    for (qzvec& v : ctx->sampleBuffer) v = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  }
  // The frame number comes from ctx->submitted and not from i, so a later call carries the motion
  // on: after 30 frames, submit(1, f) asks for f(30). The parameter is a plain function pointer,
  // so the lambdas passed here cannot capture.
  void submit(int frames, qzquat (*orientation)(int)) {
    for (int i = 0; i < frames; ++i) {
      const int n = static_cast<int>(ctx->submitted);
      ASSERT_EQ(lullexSubmitFrame(ctx.get(), nullptr, frameOf(orientation(n))), LULLEX_SUCCESS);
    }
  }
};

// Twelve frames fill s[11] to s[22]. The slots before them stand for history and those up to s[40]
// for the future, and both have to be filled although no frame exists for them.
TEST_F(FilterFixture, FirstPassStartsFromRawInputWithTheCameraAtRestBeforeIt) {
  configure(0, defaultConfig(0));
  submit(12, [](int n) { return axisAngle(1, 0, 0, 0.2 + 0.01 * n); });
  Filter filter(ctx.get(), ctx->sampleBuffer, 30);
  const qzvec* s = ctx->sampleBuffer;
  // The reference is the window's second sample, so the first is one step behind it.
  EXPECT_NEAR(s[11].x, -0.01f, 1e-6);
  EXPECT_NEAR(s[12].x, 0.0f, 1e-6);
  // Frame 11 against the reference, frame 1: 0.01 * (11 - 1) = 0.10.
  EXPECT_NEAR(s[22].x, 0.10f, 2e-6);
  for (int k = 23; k <= 40; ++k) EXPECT_EQ(s[k].x, s[22].x) << k;  // the last sample replicated
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(s[k].x, s[11].x) << k;   // no history: the first sample
  EXPECT_NEAR(filter.junction.value.x, -0.01f, 1e-6);              // frame 0's own orientation
  EXPECT_EQ(filter.junction.velocity.x, 0.0f);
  EXPECT_EQ(filter.junction.acceleration.x, 0.0f);
  EXPECT_FALSE(filter.endTargetActive);
}

// At level 1 two frames make one operating sample, so three frames give a single complete one.
// There is no second sample to serve as the reference; measured against itself the sample is zero,
// and so are its copies up to s[40].
TEST_F(FilterFixture, ASingleNewSampleIsItsOwnReference) {
  configure(1, defaultConfig(1));
  submit(3, [](int n) { return axisAngle(0, 1, 0, 0.4 + 0.01 * n); });
  Filter filter(ctx.get(), ctx->sampleBuffer, 30);
  EXPECT_EQ(ctx->sampleBuffer[11].y, 0.0f);
  EXPECT_EQ(ctx->sampleBuffer[40].y, 0.0f);
}

TEST_F(FilterFixture, DriftIsFittedPerComponentAndRejectedWhereThePathStraysFromIt) {
  configure(0, defaultConfig(0));
  // A steady turn about x, and about z a wobble of ±2°, more than the 1° tolerance.
  submit(30, [](int n) {
    return axisAngle(1, 0, 0, 0.004 * n) * axisAngle(0, 0, 1, 2 * kDegree * std::sin(0.7 * n));
  });
  Filter filter(ctx.get(), ctx->sampleBuffer, 30);
  // A fitted component is only near its value, while a rejected one is set to exactly zero, hence
  // EXPECT_EQ for z. One bad component does not cost x its fit.
  EXPECT_NEAR(filter.trend.x, 0.004f, 2e-4);
  EXPECT_EQ(filter.trend.z, 0.0f);
  EXPECT_NEAR(filter.trend.y, 0.0f, 2e-4);
}

TEST_F(FilterFixture, ATrendWindowTooShortToFitLeavesTheTrendZeroAndFinite) {
  for (float seconds : {0.0f, 1.0f / 15}) {  // 0 and 1 coarse samples
    // A slope through fewer than two points is undefined, and a NaN trend would fail the
    // comparisons below. Each setting gets its own context so that the frames of the first do not
    // count in the second.
    ctx = newContext();
    LullexConfig config = defaultConfig(0);
    config.trendWindowSeconds = seconds;
    configure(0, config);
    submit(30, [](int n) { return axisAngle(1, 0, 0, 0.004 * n); });
    Filter filter(ctx.get(), ctx->sampleBuffer, 30);
    EXPECT_EQ(filter.trend.x, 0.0f) << seconds;
    EXPECT_EQ(filter.trend.y, 0.0f) << seconds;
  }
}

TEST_F(FilterFixture, RestAnchorsTheEndOnceItHasLastedLongEnough) {
  LullexConfig config = defaultConfig(0);
  config.trendWindowSeconds = 2.0f / 15;  // a trend window of 2 coarse samples, shorter than a window
  config.restHoldSeconds = 0.5f;          // 15 operating samples
  configure(0, config);
  submit(30, [](int n) { return axisAngle(0, 0, 1, 0.5 + 0.0005 * std::sin(double(n))); });
  qzquat out[30];
  for (int pass = 0; pass < 40; ++pass) {
    Filter filter(ctx.get(), ctx->sampleBuffer, 30);
    EXPECT_TRUE(filter.endTargetActive) << pass;  // stale coarse samples would read NaN and fail
    const uint32_t c = ctx->dropped;
    // Zero in restStart means that there is no rest, as the last assertion of this test shows, so
    // position 0 cannot be recorded as a start.
    EXPECT_EQ(ctx->restStart, pass == 0 ? 0u : 1u) << pass;  // a rest found at c = 0 counts from c = 1
    // Counted from 1, the hold of 15 samples has not been exceeded at c = 16; c = 17 is the first
    // pass with a nonzero end target.
    const bool held = c > 1 + 15;
    EXPECT_EQ(filter.endTarget.z == 0.0f, !held) << pass;
    // Processing, fetching and dropping one sample and then submitting one keeps 30 samples in the
    // window while c advances by one a pass.
    ASSERT_EQ(lullexProcess(ctx.get(), 1), LULLEX_SUCCESS);
    lullexFetch(ctx.get(), 0, out, nullptr, 0, 1, nullptr);
    lullexDrop(ctx.get(), 1, nullptr);
    submit(1, [](int n) { return axisAngle(0, 0, 1, 0.5 + 0.0005 * std::sin(double(n))); });
  }
  // A jolt of a degree ends the rest.
  ASSERT_EQ(lullexProcess(ctx.get(), 2), LULLEX_SUCCESS);
  lullexDrop(ctx.get(), 2, nullptr);
  submit(2, [](int) { return axisAngle(0, 0, 1, 0.5 + kDegree); });
  Filter jolted(ctx.get(), ctx->sampleBuffer, 30);
  EXPECT_FALSE(jolted.endTargetActive);
  EXPECT_EQ(ctx->restStart, 0u);
}

// Two operating samples make one coarse sample, so nine frames give only four.
TEST_F(FilterFixture, FewerThanFiveCoarseSamplesSkipTheFitAndTheRestTest) {
  configure(0, defaultConfig(0));
  submit(9, [](int n) { return axisAngle(1, 0, 0, 0.004 * n); });
  Filter filter(ctx.get(), ctx->sampleBuffer, 30);
  EXPECT_EQ(filter.trend.x, 0.0f);
  EXPECT_FALSE(filter.endTargetActive);
  EXPECT_TRUE(std::isnan(ctx->sampleBuffer[41].x));  // the coarse history was not touched
}

TEST_F(FilterFixture, FineBlocksNearTheEndClearTheirUnusedTargets) {
  LullexConfig config = defaultConfig(0);
  config.fineTargetWeight = 1.0f;
  configure(0, config);
  for (int i = 0; i < 25; ++i) {
    const qzquat q = axisAngle(0, 1, 0, 0.01 * i);
    LullexFrame frame = {axisAngle(0, 1, 0, 0.01 * i - 0.002), axisAngle(0, 1, 0, 0.01 * i + 0.003), q, {q, q}};
    lullexSubmitFrame(ctx.get(), nullptr, frame);
  }
  Filter filter(ctx.get(), ctx->sampleBuffer, 30);
  qzquat reference[240];
  filter.initReference(reference);
  qzvec path[10] = {}, backward[10], forward[10], second[10];
  float values[10];
  // A value no target can have, so that entries past the last frame show whether they were
  // cleared.
  for (qzvec& v : backward) v = {9, 9, 9};
  // Ten frames are asked for from frame 20 on, but only 20 to 24 were submitted, so five are
  // usable.
  EXPECT_EQ(filter.initFineScaleSmoothing(10, 20, reference, path, backward, forward, second, values), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(backward[i].y, 0.002f, 1e-5) << i;
    EXPECT_NEAR(forward[i].y, 0.003f, 1e-5) << i;
    // The second target is the forward one less the backward one: 0.003 - 0.002 = 0.001. Summed
    // twice it gives 0.001, 0.003, 0.006, 0.010 and 0.015 for the path.
    EXPECT_NEAR(second[i].y, 0.001f, 1e-5) << i;
    EXPECT_NEAR(path[i].y, 0.001f * (i + 1) * (i + 2) / 2, 1e-5) << i;  // twice-summed second targets
  }
  for (int i = 5; i < 10; ++i) {
    EXPECT_EQ(backward[i].y, 0.0f);
    EXPECT_EQ(second[i].y, 0.0f);
    EXPECT_EQ(path[i].y, 0.0f);
  }
}

TEST_F(FilterFixture, OperatingOutputTakesThePathAtTheCentreOfEachGroupOfFrames) {
  configure(1, defaultConfig(1));
  submit(8, [](int n) { return axisAngle(0, 1, 0, 0.01 * n); });
  Filter filter(ctx.get(), ctx->sampleBuffer, 30);
  filter.flushOperatingScale(true);
  qzvec fine[8];
  // The path turns ten times as fast as the submitted frames, so output that merely repeated the
  // input would not match.
  for (int i = 0; i < 8; ++i) fine[i] = filter.relative(axisAngle(0, 1, 0, 0.1 * i));
  filter.flushFineScale(fine, 8);
  EXPECT_EQ(ctx->fineEnd, 8u);
  EXPECT_NEAR(angleBetween(ctx->fineOutput[3], axisAngle(0, 1, 0, 0.3)), 0, 1e-5);
  // Sample j covers frames 2j and 2j + 1, whose centre is at 2j + 0.5. For j = 3 that is 6.5, an
  // angle of 0.65, halfway between two fine frames.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(angleBetween(ctx->operatingOutput[j], axisAngle(0, 1, 0, 0.2 * j + 0.05)), 0, 1e-5) << j;
  // The end is set to the flushed length, not just raised to it: an empty flush takes it from 8
  // back to 0.
  filter.flushFineScale(fine, 0);
  EXPECT_EQ(ctx->fineEnd, 0u);
}

}  // namespace
