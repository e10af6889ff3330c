/*
 * Checks the hyperlapse calls one by one: which settings are accepted, what a full ring does with
 * a new frame, and how dropping, fetching and draining treat records in different states. Where a
 * state matters, a test moves frames along by hand, from pending through hyperlapseSift to
 * selected and through hyperlapseStabilize to stabilized, and then reads the context directly.
 * Calls that fail are also checked for what they leave unchanged.
 */
#include "OmniraKit/Stabilization/Hyperlapse.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/OmniraKit/Stabilization/HyperlapseTestSupport.h"

namespace {

using namespace hyperlapse_test;
using stabilization_test::axisAngle;
using stabilization_test::frameOf;

// Each case edits a configuration that is valid for a window of 40, so a refusal can be traced to
// the one thing it changes.
struct ConfigureCase {
  const char* what;
  uint32_t frameWindow;
  float nominal;
  void (*change)(HyperlapseConfig&);
  int32_t expected;
};

TEST(HyperlapseConfigure, ChecksTheWindowTheThresholdsAndTheSpeedup) {
  // The window may be 3 to 300, the threshold has to be below it, and threshold and batch together
  // have to fit: 30 + 10 = 40 passes, 30 + 11 does not. Threshold 0 lifts the limit on the batch.
  // The window of 3 needs smaller settings, 2 + 1 = 3, yet keeps its largest step of 8, which the
  // window does not limit. NaN has a case of its own because every ordered comparison with it is
  // false.
  const ConfigureCase cases[] = {
      {"window of 2", 2, 4, [](HyperlapseConfig&) {}, LULLEX_INVALID_PARAMETER},
      {"window of 301", 301, 4, [](HyperlapseConfig&) {}, LULLEX_INVALID_PARAMETER},
      {"window of 3", 3, 4, [](HyperlapseConfig& c) { c.siftThreshold = 2, c.stabilizeBatch = 1, c.minStep = 2; }, 0},
      {"window of 300", 300, 4, [](HyperlapseConfig&) {}, 0},
      {"threshold at the window", 40, 4, [](HyperlapseConfig& c) { c.siftThreshold = 40; }, LULLEX_INVALID_PARAMETER},
      {"no room for a batch", 40, 4, [](HyperlapseConfig& c) { c.stabilizeBatch = 11; }, LULLEX_INVALID_PARAMETER},
      {"empty batch", 40, 4, [](HyperlapseConfig& c) { c.stabilizeBatch = 0; }, LULLEX_INVALID_PARAMETER},
      {"threshold 0, any batch", 40, 4, [](HyperlapseConfig& c) { c.siftThreshold = 0, c.stabilizeBatch = 999; }, 0},
      {"speed-up 0", 40, 0, [](HyperlapseConfig&) {}, LULLEX_INVALID_PARAMETER},
      {"negative speed-up", 40, -2, [](HyperlapseConfig&) {}, LULLEX_INVALID_PARAMETER},
      {"speed-up NaN", 40, std::numeric_limits<float>::quiet_NaN(), [](HyperlapseConfig&) {}, LULLEX_INVALID_PARAMETER},
      {"smallest step at the window", 40, 4, [](HyperlapseConfig& c) { c.minStep = 40; }, LULLEX_INVALID_PARAMETER},
  };
  for (const ConfigureCase& c : cases) {
    auto ctx = std::make_unique<HyperlapseContext>();
    HyperlapseConfig cfg = config(4, 2, 8);
    c.change(cfg);
    EXPECT_EQ(hyperlapseConfigure(ctx.get(), c.frameWindow, nullptr, c.nominal, cfg), c.expected) << c.what;
    if (c.expected != 0) {
      // The context is new, so a zero window shows that the refusal came before anything was
      // written.
      EXPECT_EQ(ctx->frameWindow, 0u) << c.what;  // nothing stored
    }
  }
}

TEST(HyperlapseConfigure, RefusesASmootherItCannotReleaseFramesFromOneAtATime) {
  auto ctx = std::make_unique<HyperlapseContext>();
  LullexConstraintModel model;
  lullexBuildBoxConstraintModel(&model, 3, 3, 3);
  auto smoother = stabilization_test::newContext();
  // One level ties two frames to each operating sample, so this smoother cannot let go of a single
  // frame.
  lullexConfigure(smoother.get(), 1, &model, 60, stabilization_test::defaultConfig(1));
  EXPECT_EQ(hyperlapseConfigure(ctx.get(), 40, smoother.get(), 4, config(4, 2, 8)), LULLEX_INVALID_PARAMETER);
  auto never = stabilization_test::newContext();  // cleared, never configured
  EXPECT_EQ(hyperlapseConfigure(ctx.get(), 40, never.get(), 4, config(4, 2, 8)), LULLEX_INVALID_PARAMETER);
  // The same smoother without levels is accepted, so the level was the reason for the first
  // refusal. It also shows that a context can still be configured after refused attempts.
  lullexConfigure(smoother.get(), 0, &model, 30, stabilization_test::defaultConfig(0));
  EXPECT_EQ(hyperlapseConfigure(ctx.get(), 40, smoother.get(), 4, config(4, 2, 8)), LULLEX_SUCCESS);
}

TEST(HyperlapseSetSpeedup, KeepsTheStepsAroundTheSpeedupAndBelowTheThreshold) {
  Selector s(false, config(4, 2, 8));
  EXPECT_EQ(hyperlapseSetSpeedup(s.ctx.get(), 6, 3, 12), LULLEX_SUCCESS);
  EXPECT_EQ(s.ctx->config.speedup, 6.0f);
  EXPECT_EQ(hyperlapseSetSpeedup(s.ctx.get(), 2, 3, 12), LULLEX_INVALID_PARAMETER);   // smallest step above it
  EXPECT_EQ(hyperlapseSetSpeedup(s.ctx.get(), 20, 3, 12), LULLEX_INVALID_PARAMETER);  // largest step below it
  // The speed-up of 35 lies between its steps, so only the smallest step of 30 against the
  // siftThreshold of 30 can cause this refusal.
  EXPECT_EQ(hyperlapseSetSpeedup(s.ctx.get(), 35, 30, 40), LULLEX_INVALID_PARAMETER); // at the threshold
  // Three refused calls later, the last accepted speed-up is still in force.
  EXPECT_EQ(s.ctx->config.speedup, 6.0f);
  // Frames keep what they were given.
  const LullexFrame f = frameOf(QZ_EYE_QUAT);
  hyperlapseSubmitFrame(s.ctx.get(), nullptr, f);
  hyperlapseSetSpeedup(s.ctx.get(), 8, 4, 16);
  hyperlapseSubmitFrame(s.ctx.get(), nullptr, f);
  EXPECT_EQ(s.ctx->map[0]->speedup, 6.0f);
  EXPECT_EQ(s.ctx->map[1]->maxStep, 16u);
}

TEST(HyperlapseSubmit, AFullRingReplacesItsOldestPendingFrame) {
  HyperlapseConfig c = config(4, 2, 8);
  c.siftThreshold = 0;
  Selector s(false, c, 5);
  const LullexFrame f = frameOf(QZ_EYE_QUAT);
  uint32_t entry = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(hyperlapseGetEntryPoint(s.ctx.get(), &entry), LULLEX_SUCCESS);
    EXPECT_EQ(hyperlapseSubmitFrame(s.ctx.get(), reinterpret_cast<void*>(uintptr_t(i + 1)), f), LULLEX_SUCCESS);
  }
  // Overflow is a warning here: the entry point is still filled in and names the record that the
  // next submit will replace.
  EXPECT_EQ(hyperlapseGetEntryPoint(s.ctx.get(), &entry), LULLEX_OVERFLOW);
  EXPECT_EQ(entry, 0u);  // the oldest record
  hyperlapseSkipFrame(s.ctx.get());
  // The frame is stored although the call reports an overflow. Skipping took number 5, so this
  // frame gets 6 and overwrites frame 0 in records[0].
  EXPECT_EQ(hyperlapseSubmitFrame(s.ctx.get(), reinterpret_cast<void*>(uintptr_t(99)), f), LULLEX_OVERFLOW);
  EXPECT_EQ(s.ctx->records[0].seq, 6u);  // a skipped frame leaves a gap
  // Records stay in place while the map gives their order by age: 1, 2, 3, 4, 6.
  EXPECT_EQ(s.ctx->map[0]->seq, 1u);
  EXPECT_EQ(s.ctx->map[4]->seq, 6u);
  EXPECT_EQ(hyperlapseQuery(s.ctx.get(), nullptr, nullptr, nullptr), 5);
}

TEST(HyperlapseSubmit, AFullRingNeverReplacesAFrameTheSmootherAlreadyHolds) {
  HyperlapseConfig c = config(1, 1, 2);
  c.siftThreshold = 0;
  Selector s(true, c, 4);
  for (int i = 0; i < 4; ++i) hyperlapseSubmitFrame(s.ctx.get(), reinterpret_cast<void*>(uintptr_t(i + 1)), frameOf(QZ_EYE_QUAT));
  uint32_t selected = 0;
  ASSERT_EQ(hyperlapseSift(s.ctx.get(), 1, &selected, nullptr, nullptr, nullptr), LULLEX_SUCCESS);
  ASSERT_EQ(selected, 1u);  // the oldest frame is now among the smoother's samples
  // A copy and not a reference, because the submit below could overwrite the record and the
  // comparison would then check it against itself.
  const HyperlapseContext::FrameInfo kept = *s.ctx->map[0];
  // The same code as for a replaced frame, but here the new frame is refused. Overwriting the
  // record would leave the smoother holding a sample that no record accounts for.
  EXPECT_EQ(hyperlapseSubmitFrame(s.ctx.get(), reinterpret_cast<void*>(uintptr_t(99)), frameOf(QZ_EYE_QUAT)), LULLEX_OVERFLOW);
  EXPECT_EQ(s.ctx->map[0]->seq, kept.seq);
  EXPECT_EQ(s.ctx->map[0]->userData, kept.userData);
  EXPECT_EQ(s.ctx->map[0]->state, HyperlapseContext::Selected);
  EXPECT_EQ(s.ctx->frameCounter, 4u);  // the refused frame took no sequence number
  EXPECT_TRUE(s.inStep());
}

TEST(HyperlapseDrop, FreesTheOldestRecordsAndKeepsTheSmootherInStep) {
  Selector empty(false, config(4, 2, 8));
  // A value other than zero shows that the count is written even when nothing is dropped.
  uint32_t dropped = 9;
  EXPECT_EQ(hyperlapseDrop(empty.ctx.get(), 0, &dropped), LULLEX_SUCCESS);
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(hyperlapseDrop(empty.ctx.get(), 2, &dropped), LULLEX_UNDERRUN);

  HyperlapseConfig c = config(1, 1, 2);
  c.siftThreshold = 0;
  Selector s(true, c, 10);
  for (int i = 0; i < 6; ++i) hyperlapseSubmitFrame(s.ctx.get(), nullptr, frameOf(axisAngle(0, 1, 0, 0.01 * i)));
  hyperlapseSift(s.ctx.get(), 3, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(s.ctx->selectedCount, 3u);
  ASSERT_EQ(hyperlapseStabilize(s.ctx.get(), 2, nullptr), LULLEX_SUCCESS);
  // Two stabilized, one selected, three pending: the selected one stops the drop.
  EXPECT_EQ(hyperlapseDrop(s.ctx.get(), 4, &dropped), LULLEX_UNDERRUN);
  // The drop is partial: the two stabilized frames go before the selected one stops it, so an
  // underrun does not mean that nothing changed. 6 - 2 = 4 records remain, and the smoother has
  // let go of the same two frames.
  EXPECT_EQ(dropped, 2u);
  EXPECT_EQ(s.ctx->count, 4u);
  EXPECT_TRUE(s.inStep());
}

TEST(HyperlapseFetchStabilized, WithoutASmootherReturnsTheFramesOwnOrientations) {
  HyperlapseConfig c = config(1, 1, 2);
  c.siftThreshold = 0;
  Selector s(false, c, 10);
  const qzquat q = axisAngle(1, 0, 0, 0.3);
  for (int i = 0; i < 3; ++i) hyperlapseSubmitFrame(s.ctx.get(), nullptr, frameOf(q));
  hyperlapseSift(s.ctx.get(), 3, nullptr, nullptr, nullptr, nullptr);
  hyperlapseStabilize(s.ctx.get(), 3, nullptr);
  qzquat out[3];
  uint32_t fetched = 0, seqs[3], slots[3];
  // The second argument chooses the form of the result. Without a smoother the output equals the
  // input, so form 2 gives the identity, with w = 1, and form 1 below gives the inverse of the
  // frame's orientation, with x negated.
  ASSERT_EQ(hyperlapseFetchStabilized(s.ctx.get(), 2, 3, out, seqs, slots, &fetched), LULLEX_SUCCESS);
  EXPECT_EQ(fetched, s.ctx->stabilizedCount);
  for (uint32_t i = 0; i < fetched; ++i) EXPECT_EQ(out[i].w, 1.0f);
  ASSERT_EQ(hyperlapseFetchStabilized(s.ctx.get(), 1, 1, out, nullptr, nullptr, nullptr), LULLEX_SUCCESS);
  EXPECT_EQ(out[0].x, -q.x);
  fetched = 77;
  // Form 5 does not exist; the call is refused before it touches the count, which keeps its 77.
  EXPECT_EQ(hyperlapseFetchStabilized(s.ctx.get(), 5, 3, out, nullptr, nullptr, &fetched), LULLEX_INVALID_PARAMETER);
  EXPECT_EQ(fetched, 77u);
}

TEST(HyperlapseStream, DrainingYieldsEveryRemainingFrameThenNothing) {
  Selector s(false, config(3, 1, 6));
  std::vector<qzquat> path(20, QZ_EYE_QUAT);
  ASSERT_TRUE(s.run(path));
  // Run has already drained the stream to 0, and asking again gives the same answer, not an error.
  EXPECT_EQ(s.step(nullptr), 0);
  EXPECT_EQ(s.ctx->count, 0u);
  // Every frame came out or was reported discarded, each exactly once.
  EXPECT_EQ(s.outputs.size() + s.discarded.size(), 20u);
  // Steps are at most 6, so 20 frames cannot give fewer than 20 / 6 = 3 outputs in integer
  // division.
  EXPECT_GE(s.outputs.size(), 20u / 6);
}

}  // namespace
