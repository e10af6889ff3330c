/*
 * Checks which frames the hyperlapse selection keeps, which it reports as discarded, and whether
 * the smoother's frame count follows its records. Several tests stream a synthetic camera path
 * through Selector, which feeds one frame a step, then drains with null frames and collects
 * outputs and discards. Others submit, sift and stabilize by hand, with siftThreshold 0 so that
 * pending frames can be used without waiting for a look-ahead. The last test compares whole
 * selections with recorded hashes, which catches changes that the looser bounds of the other tests
 * let through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/OmniraKit/Stabilization/HyperlapseTestSupport.h"
#include "OmniraKit/Stabilization/Projector.h"

namespace {

using namespace hyperlapse_test;
using stabilization_test::axisAngle;
using stabilization_test::frameOf;
using stabilization_test::kDegree;

std::vector<uint32_t> seqsOf(const std::vector<Output>& outputs) {
  std::vector<uint32_t> seqs;
  for (const Output& o : outputs) seqs.push_back(o.seq);
  return seqs;
}

// Squared second differences of rotation along a sequence of frames of the input path.
double roughness(const std::vector<qzquat>& path, const std::vector<uint32_t>& seqs) {
  // Differences are taken between neighbours in seqs, whatever their distance in the path. Angles
  // 0, 0.01, 0.02 about one axis add nothing; 0, 0.01, 0.01 add 0.01 squared. Fewer than three
  // frames give zero. The sum is not divided by the number of frames, so only selections of
  // similar length can be compared.
  double sum = 0;
  for (size_t i = 2; i < seqs.size(); ++i) {
    const qzvec a = rotationLog(path[seqs[i - 2]]), b = rotationLog(path[seqs[i - 1]]), c = rotationLog(path[seqs[i]]);
    const qzvec d = (a - 2.0f * b) + c;
    sum += dot(d, d);
  }
  return sum;
}

TEST(HyperlapseSift, ASteadyCameraKeepsEveryKthFrame) {
  for (bool withSmoother : {false, true}) {
    Selector s(withSmoother, config(4, 2, 8));
    std::vector<qzquat> path;
    for (int i = 0; i < 200; ++i) path.push_back(axisAngle(0, 1, 0, 0.002 * i));
    ASSERT_TRUE(s.run(path)) << s.lastResult;
    const std::vector<uint32_t> seqs = seqsOf(s.outputs);
    // 200 frames at speed-up 4 make about 50 outputs; the range leaves room for the ends of the
    // stream.
    ASSERT_GE(seqs.size(), 45u);
    ASSERT_LE(seqs.size(), 52u);
    int exact = 0;
    for (size_t i = 1; i < seqs.size(); ++i) {
      EXPECT_GE(seqs[i] - seqs[i - 1], 2u);
      EXPECT_LE(seqs[i] - seqs[i - 1], 8u);
      exact += seqs[i] - seqs[i - 1] == 4;
    }
    // There is one step fewer than there are frames, so this allows three steps other than 4. With
    // 50 outputs, 46 of the 49 steps have to be exact.
    EXPECT_GE(exact, static_cast<int>(seqs.size()) - 4) << withSmoother;
    EXPECT_TRUE(s.inStep());
  }
}

TEST(HyperlapseSift, AShakyCameraKeepsFramesOnASmootherPathThanEveryKthFrame) {
  // A slow pan whose frames jolt, each frame by its own amount.
  stabilization_test::Random random(17);
  std::vector<qzquat> path;
  for (int i = 0; i < 240; ++i) {
    const double jolt = 0.03 * random.symmetric();
    path.push_back(axisAngle(1, 0, 0, jolt) * axisAngle(0, 1, 0, 0.002 * i));
  }
  Selector s(false, config(4, 2, 8));
  ASSERT_TRUE(s.run(path));
  const std::vector<uint32_t> chosen = seqsOf(s.outputs);
  std::vector<uint32_t> regular;
  // The regular selection starts at the same frame and covers the same span, so both sums measure
  // the same stretch of the path.
  for (uint32_t i = chosen.front(); i <= chosen.back(); i += 4) regular.push_back(i);
  EXPECT_LT(roughness(path, chosen), 0.5 * roughness(path, regular));
  // Keeping fewer frames would lower the roughness by itself, so the count is held within 15% of
  // the regular one: 9 frames either way for 60.
  EXPECT_NEAR(double(chosen.size()), double(regular.size()), regular.size() * 0.15);
}

TEST(HyperlapseSift, StepsStayWithinTheBoundsOfBothFrames) {
  Selector s(true, config(8, 4, 16));
  ASSERT_TRUE(s.run(stabilization_test::shakyPath(300, 0.02, 4)));
  const std::vector<uint32_t> seqs = seqsOf(s.outputs);
  // At speed-up 8, 300 frames make about 37 outputs. The floor keeps the loop below from passing
  // on a nearly empty selection.
  ASSERT_GT(seqs.size(), 25u);
  for (size_t i = 1; i < seqs.size(); ++i) {
    EXPECT_GE(seqs[i] - seqs[i - 1], 4u);
    EXPECT_LE(seqs[i] - seqs[i - 1], 16u);
  }
}

TEST(HyperlapseSift, AStreamWhoseFirstFramesWereSkippedStillProducesOutput) {
  Selector s(true, config(4, 2, 8));
  // Skipped frames use up the sequence numbers 0 to 11 without leaving records, so the first
  // submitted frame has number 12 and nothing precedes it on a chain.
  for (int i = 0; i < 12; ++i) hyperlapseSkipFrame(s.ctx.get());
  ASSERT_TRUE(s.run(std::vector<qzquat>(100, QZ_EYE_QUAT)));
  EXPECT_GE(s.outputs.size(), 20u);
  EXPECT_GE(s.outputs.front().seq, 12u);
}

TEST(HyperlapseSift, AStreamThatEndsBeforeTheFirstSiftIsDrainedWhole) {
  Selector s(true, config(4, 2, 8));
  std::vector<qzquat> path;
  // Thirteen frames stay below the siftThreshold of 30, so the whole selection has to happen while
  // draining.
  for (int i = 0; i < 13; ++i) path.push_back(axisAngle(0, 0, 1, 0.001 * i));
  ASSERT_TRUE(s.run(path));
  EXPECT_GE(s.outputs.size(), 3u);
  // Each frame ends up either as an output or as a discard, and the empty ring shows that none is
  // still held.
  EXPECT_EQ(s.outputs.size() + s.discarded.size(), 13u);
  EXPECT_EQ(s.ctx->count, 0u);
  // Selector::run passes i + 1 as user data and numbering starts at 0, so frame 4 has to return 5.
  // A mismatch means that data moved to another record.
  for (const Output& o : s.outputs) EXPECT_EQ(o.userData, reinterpret_cast<void*>(uintptr_t(o.seq + 1)));
}

TEST(HyperlapseSift, StabilizedOutputStaysInsideTheCropConstraintAndInStepWithTheSmoother) {
  HyperlapseConfig c = config(4, 2, 8);
  Selector s(true, c);
  const std::vector<qzquat> path = stabilization_test::shakyPath(400, 0.06, 8, 0.003);
  for (size_t i = 0; i < path.size(); ++i) {
    const LullexFrame frame = frameOf(path[i]);
    // Steps are taken by hand and not through run, so that the invariants are checked after every
    // frame. A step returns 1 with an output, 0 without one and a negative code on failure.
    ASSERT_GE(s.step(&frame, reinterpret_cast<void*>(uintptr_t(i + 1))), 0);
    ASSERT_TRUE(s.inStep()) << i;
    // After the look-ahead is rolled back the smoother counts only real frames.
    ASSERT_LE(s.smoother->fineEnd, s.smoother->submitted) << i;
  }
  while (s.step(nullptr) == 1) ASSERT_TRUE(s.inStep());
  // The drain loop ends on an error as well as on an empty stream; only 0 shows that it got to the
  // end.
  ASSERT_EQ(s.lastResult, 0);
  ASSERT_GT(s.outputs.size(), 50u);
  double worst = -1;
  // No frame was skipped, so a sequence number is also the index of its input orientation. The
  // limit applies to the output relative to that very frame, so an output paired with the wrong
  // input would show up here.
  for (const Output& o : s.outputs) worst = std::max<double>(worst, qzHitConstraint(s.model.get(), nullptr, path[o.seq], o.orientation));
  EXPECT_LE(worst, 1e-5);
}

TEST(HyperlapseSift, ASmootherThatFillsUpIsServedInBatchesWithoutLosingAFrame) {
  // Far more frames are kept ahead of stabilizing than the smoother holds, so it fills up while
  // earlier batches are still being fetched.
  HyperlapseConfig c = config(2, 1, 4);
  c.siftThreshold = 40;
  c.stabilizeBatch = 20;
  Selector s(true, c, 100);
  // Selector only stores the result of hyperlapseConfigure. The settings fit because the threshold
  // of 40 and the batch of 20 stay within the window of 100.
  ASSERT_EQ(s.configured, LULLEX_SUCCESS);
  const std::vector<qzquat> path = stabilization_test::shakyPath(300, 0.02, 9);
  ASSERT_TRUE(s.run(path)) << s.lastResult;
  ASSERT_TRUE(s.inStep());
  EXPECT_GT(s.outputs.size(), 100u);
  // Strictly rising numbers rule out a frame that is delivered twice or out of order when one
  // batch follows another.
  for (size_t i = 1; i < s.outputs.size(); ++i) EXPECT_GT(s.outputs[i].seq, s.outputs[i - 1].seq);
  for (const Output& o : s.outputs) EXPECT_LE(qzHitConstraint(s.model.get(), nullptr, path[o.seq], o.orientation), 1e-5);
}

TEST(HyperlapseStabilize, SmoothsTheFramesItMarksEvenBehindOnesNotYetFetched) {
  HyperlapseConfig c = config(1, 1, 2);
  c.siftThreshold = 0;
  Selector s(true, c, 100);
  // 40 frames are submitted and 12 selected, so pending frames remain behind the selected ones as
  // look-ahead.
  for (int i = 0; i < 40; ++i) hyperlapseSubmitFrame(s.ctx.get(), nullptr, frameOf(axisAngle(0, 1, 0, 0.001 * i)));
  uint32_t selected = 0, stabilized = 0;
  ASSERT_EQ(hyperlapseSift(s.ctx.get(), 12, &selected, nullptr, nullptr, nullptr), LULLEX_SUCCESS);
  ASSERT_EQ(selected, 12u);
  ASSERT_EQ(hyperlapseStabilize(s.ctx.get(), 2, &stabilized), LULLEX_SUCCESS);
  ASSERT_EQ(hyperlapseStabilize(s.ctx.get(), 10, &stabilized), LULLEX_SUCCESS);
  // The count covers this call alone: 10, not the 12 stabilized so far. The two from the first
  // call are still unfetched.
  EXPECT_EQ(stabilized, 10u);
  // All twelve stabilized frames have their smoothed orientations, the last ten included.
  qzquat out[12];
  uint32_t fetched = 0;
  EXPECT_EQ(hyperlapseFetchStabilized(s.ctx.get(), 0, 12, out, nullptr, nullptr, &fetched), LULLEX_SUCCESS);
  EXPECT_EQ(fetched, 12u);
  // 2 + 10 = 12 real frames. A larger number would mean that look-ahead samples stayed in the
  // smoother, which would put it out of step with the records.
  EXPECT_EQ(s.smoother->submitted, 12u);  // the look-ahead was forgotten, and its results
  EXPECT_EQ(s.smoother->fineEnd, 12u);
  EXPECT_EQ(s.smoother->operatingEnd, 12u);
  EXPECT_TRUE(s.inStep());
}

TEST(HyperlapseSift, AFrameBeyondTheLastKeptFramesLargestStepIsKept) {
  HyperlapseConfig c = config(4, 2, 8);
  c.siftThreshold = 0;
  Selector s(false, c, 40);
  for (int i = 0; i < 3; ++i) hyperlapseSubmitFrame(s.ctx.get(), nullptr, frameOf(QZ_EYE_QUAT));
  uint32_t selected = 0, discards = 0;
  ASSERT_EQ(hyperlapseSift(s.ctx.get(), 3, &selected, &discards, nullptr, nullptr), LULLEX_SUCCESS);
  ASSERT_GE(selected, 1u);
  // The first anchor is the frame kept last, from which the next step is measured.
  const uint32_t last = s.ctx->anchors[0].seq;
  // Numbers 3 to 12 are skipped, so the next frame is 13. The last kept one is at most 2 and
  // reaches no further than 10 with its largest step of 8. Without an exception for this gap, no
  // later frame could ever be selected.
  for (int i = 0; i < 10; ++i) hyperlapseSkipFrame(s.ctx.get());
  hyperlapseSubmitFrame(s.ctx.get(), nullptr, frameOf(axisAngle(1, 0, 0, 0.5)));
  ASSERT_EQ(hyperlapseSift(s.ctx.get(), 1, &selected, &discards, nullptr, nullptr), LULLEX_SUCCESS);
  EXPECT_EQ(selected, 1u);
  EXPECT_GT(s.ctx->anchors[0].seq, last + 8);
}

TEST(HyperlapseSift, FramesCloserThanTheSmallestStepAreDiscardedAndReported) {
  HyperlapseConfig c = config(4, 3, 8);
  c.siftThreshold = 0;
  Selector s(false, c, 40);
  for (int i = 0; i < 12; ++i) hyperlapseSubmitFrame(s.ctx.get(), reinterpret_cast<void*>(uintptr_t(100 + i)), frameOf(QZ_EYE_QUAT));
  // The count goes in as the capacity of seqs and users and comes back as the number of frames
  // discarded, which may be larger than the capacity.
  uint32_t selected = 0, discards = 2, seqs[2];
  void* users[2];
  ASSERT_EQ(hyperlapseSift(s.ctx.get(), 4, &selected, &discards, seqs, users), LULLEX_SUCCESS);
  ASSERT_EQ(selected, 1u);
  const uint32_t kept = s.ctx->anchors[0].seq;
  // The frames before the kept one are off the chain, and those within its smallest step can
  // never follow it: all go in this call, and the report holds the first two.
  EXPECT_EQ(discards, kept + 2);
  EXPECT_EQ(seqs[0], 0u);
  EXPECT_EQ(users[1], reinterpret_cast<void*>(uintptr_t(101)));
  EXPECT_EQ(s.ctx->count, 12u - discards);  // the kept one stays held
  EXPECT_EQ(s.ctx->map[1]->seq, kept + 3);
}

TEST(HyperlapseSift, ASpeedChangeBeforeTheFirstPlanStillKeepsFramesFromBeforeIt) {
  // The new steps (8 to 12) share none with the old ones (2 to 4): no chain can cross the change,
  // so a plan that had to reach the newest frames would never be adopted.
  HyperlapseConfig c = config(3, 2, 4);
  c.siftThreshold = 48;
  Selector s(false, c, 100);
  const std::vector<qzquat> path = stabilization_test::shakyPath(300, 0.02, 5);
  constexpr uint32_t kChange = 20;
  for (uint32_t i = 0; i < path.size(); ++i) {
    // The change comes before frame 20 is submitted, so frame 20 is the first with the new steps.
    // With a threshold of 48 nothing has been planned by then, and the first plan has to deal with
    // both kinds of frames at once.
    if (i == kChange) ASSERT_EQ(hyperlapseSetSpeedup(s.ctx.get(), 9, 8, 12), LULLEX_SUCCESS);
    const LullexFrame frame = frameOf(path[i]);
    ASSERT_GE(s.step(&frame), 0);
  }
  // An empty path submits nothing and only drains.
  ASSERT_TRUE(s.run({}));
  const std::vector<uint32_t> seqs = seqsOf(s.outputs);
  const auto before = std::count_if(seqs.begin(), seqs.end(), [](uint32_t seq) { return seq < kChange; });
  EXPECT_GE(before, 4) << testing::PrintToString(seqs);
  EXPECT_GE(seqs.size() - before, 20u);
  for (size_t i = 1; i < seqs.size(); ++i) {
    // Both ends of a step have to lie on the same side of the change to be checked. A step from 18
    // to 26, say, crosses it and is bound by neither rule.
    if (seqs[i] < kChange) EXPECT_LE(seqs[i] - seqs[i - 1], 4u);
    if (seqs[i - 1] >= kChange) EXPECT_GE(seqs[i] - seqs[i - 1], 8u);
  }
  EXPECT_EQ(s.outputs.size() + s.discarded.size(), path.size());
}

}  // namespace

namespace {

// The order counts as well as the values, since each number is mixed in before the multiplication.
// Unsigned overflow wraps by definition, so the result is the same on every platform.
uint64_t seqsHash(const std::vector<uint32_t>& seqs) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint32_t s : seqs) h = (h ^ s) * 0x100000001b3ULL;
  return h;
}

// The selections on the benchmark's stream, against those recorded when the planning was last
// changed on purpose: a faster plan must choose the same frames.
TEST(HyperlapseSift, BenchmarkStreamSelectionsAreUnchanged) {
  // One plan over a full window of pending frames: the adopted chain.
  const std::vector<qzquat> path = benchmarkPath(HYPERLAPSE_MAX_FRAMES);
  auto ctx = std::make_unique<HyperlapseContext>();
  ASSERT_EQ(hyperlapseConfigure(ctx.get(), HYPERLAPSE_MAX_FRAMES, nullptr, 8.0f, benchmarkConfig()), 0);
  hyperlapseBegin(ctx.get());
  for (const qzquat& q : path) hyperlapseSubmitFrame(ctx.get(), nullptr, frameOf(q));
  uint32_t selected = 0;
  ASSERT_EQ(hyperlapseSift(ctx.get(), 1, &selected, nullptr, nullptr, nullptr), 0);
  std::vector<uint32_t> chain;
  // Nothing has been selected yet, so the records are all still held and the adopted chain can be
  // read from their onPath marks. The map lists them from oldest to newest.
  for (uint32_t i = 0; i < ctx->count; ++i) {
    if (ctx->map[i]->onPath) chain.push_back(ctx->map[i]->seq);
  }
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(chain.size(), 36u);
  EXPECT_EQ(seqsHash(chain), 10242955028136640989u) << testing::PrintToString(chain);

  // The whole stream over a window of 100: planned at every frame, and every 30 frames with pruning.
  struct Stream {
    uint32_t siftThreshold, pruneSpan;
    size_t outputs;
    uint64_t outputHash, discardHash;
  };
  for (const Stream& stream : {Stream{0, 0, 75, 15593536684683995307u, 7348931466844160671u},
                             Stream{30, 4, 36, 13787773785843208136u, 690453165732559294u}}) {
    HyperlapseConfig c = benchmarkConfig();
    c.siftThreshold = stream.siftThreshold;
    c.pruneSpan = stream.pruneSpan;
    c.velocityWeight = 1000.0f;
    Selector s(false, c, 100);
    ASSERT_TRUE(s.run(path)) << s.lastResult;
    const std::vector<uint32_t> seqs = seqsOf(s.outputs);
    // Names the stream by its threshold, 0 or 30, when an assertion in this pass fails.
    SCOPED_TRACE(stream.siftThreshold);
    EXPECT_EQ(seqs.size(), stream.outputs);
    EXPECT_EQ(seqsHash(seqs), stream.outputHash) << testing::PrintToString(seqs);
    // Discards are hashed in the order they were reported, so this also notices frames given up in
    // a different order while the outputs stay the same.
    EXPECT_EQ(seqsHash(s.discarded), stream.discardHash);
  }
}

}  // namespace
