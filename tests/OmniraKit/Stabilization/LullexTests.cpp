/*
 * Drives the delayed smoother through its life: configure, begin, submit frames, process them,
 * fetch the results and drop what is done, or let the streaming call do the last steps together.
 * The context carries the shared state, above all the counts of submitted, smoothed and dropped
 * frames, and the tests read those fields directly. Configure has to come before begin, and both
 * before frames are processed. Later tests run whole camera paths and compare the result with the
 * crop constraint, with the input and with independent contexts.
 */
#include "OmniraKit/Stabilization/Lullex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Projector.h"
#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace {

using namespace stabilization_test;

// The context keeps a pointer to the model, so the model has to outlive it. Tests replace ctx for
// a fresh start and go on using the same 3° box.
struct SmootherFixture : ::testing::Test {
  std::unique_ptr<LullexConstraintModel> model = std::make_unique<LullexConstraintModel>();
  std::unique_ptr<LullexContext> ctx = newContext();

  SmootherFixture() { lullexBuildBoxConstraintModel(model.get(), 3, 3, 3); }

  // A failed ASSERT leaves this helper but not the calling test, which then carries on with a
  // context that was not set up.
  void configure(uint32_t levels, float fps, LullexConfig config) {
    ASSERT_EQ(lullexConfigure(ctx.get(), levels, model.get(), fps, config), LULLEX_SUCCESS);
    ASSERT_EQ(lullexBegin(ctx.get()), LULLEX_SUCCESS);
  }
  void configure(uint32_t levels, float fps) { configure(levels, fps, defaultConfig(levels)); }

  // Frames are numbered by ctx->submitted, so a second call continues the path where the first
  // stopped. A given path needs an entry for each number reached; without one the camera pans
  // about y by 0.001 rad per frame.
  void submit(int frames, const std::vector<qzquat>& path = {}) {
    for (int i = 0; i < frames; ++i) {
      const uint32_t n = ctx->submitted;
      const qzquat q = path.empty() ? axisAngle(0, 1, 0, 0.001 * n) : path[n];
      ASSERT_EQ(lullexSubmitFrame(ctx.get(), nullptr, frameOf(q)), LULLEX_SUCCESS);
    }
  }
};

// Expected counts for one frame rate and number of halving levels. An entry of −1 in
// refinementSweeps marks a slot that configure must leave alone.
struct DerivedCase {
  float fps;
  uint32_t levels;
  int32_t restHold, trendWindow;
  int32_t refinementSweeps[4];  // -1: not written
};

// Each level halves the rate, so 120 fps with two levels works at 30 samples a second and gets the
// same counts as 30 fps with none. The refinement slots in use start at 3 − levels, and each gets
// 25/(levels + 1) sweeps, rounded down: 25, 12, 8 or 6.
TEST_F(SmootherFixture, ConfigureDerivesItsCountsFromTheFrameRate) {
  const DerivedCase cases[] = {
      {30, 0, 30, 30, {-1, -1, -1, 25}}, {60, 1, 30, 30, {-1, -1, 12, 12}}, {120, 2, 30, 30, {-1, 8, 8, 8}},
      {240, 3, 30, 30, {6, 6, 6, 6}},    {25, 0, 25, 25, {-1, -1, -1, 25}}, {50, 1, 25, 25, {-1, -1, 12, 12}},
  };
  for (const DerivedCase& c : cases) {
    ctx = newContext();
    // A marker that configure cannot produce, so slots below levelOffset can be seen to stay
    // untouched.
    for (int32_t& s : ctx->refinementSweeps) s = -1;
    ASSERT_EQ(lullexConfigure(ctx.get(), c.levels, model.get(), c.fps, defaultConfig(c.levels)), LULLEX_SUCCESS);
    EXPECT_EQ(ctx->levelOffset, 3 - int32_t(c.levels));
    EXPECT_EQ(ctx->restHold, c.restHold) << c.fps;
    EXPECT_EQ(ctx->trendWindow, c.trendWindow) << c.fps;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ctx->refinementSweeps[i], c.refinementSweeps[i]) << c.fps << " " << i;
    EXPECT_EQ(ctx->coarseSweeps[0], 25);
    EXPECT_EQ(ctx->coarseSweeps[1], 25);
    EXPECT_EQ(ctx->strengthLevel, 1);
    EXPECT_FLOAT_EQ(ctx->trendTolerance, 0.017453292f);
  }
  // Halves round away from zero.
  for (auto [strength, level] : {std::pair{0.125f, 1}, {0.375f, 2}, {0.0f, 0}, {1.0f, 4}}) {
    LullexConfig config = defaultConfig(0);
    // Strength is scaled by 4 and rounded. 0.125 gives 0.5 and must become 1, where rounding
    // halves to even would give 0; 0.375 gives 1.5 and becomes 2 under either rule.
    config.strength = strength;
    ASSERT_EQ(lullexConfigure(ctx.get(), 0, model.get(), 30, config), LULLEX_SUCCESS);
    EXPECT_EQ(ctx->strengthLevel, level) << strength;
  }
}

// The change is a plain function pointer, so a case can hold a lambda without captures but no
// lambda that uses a local variable.
struct RefusedCase {
  const char* what;
  uint32_t levels;
  float fps;
  void (*change)(LullexConfig&);
};

TEST_F(SmootherFixture, ConfigureRefusesValuesOutOfRangeAndLeavesTheContextAsItWas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  (void)nan;
  // Most entries sit just past a limit. With one level the window may reach 30·2 = 60, so 62 is
  // too long, while 59 and 3 are not multiples of 2. A trend window of 256/15 s at 15 coarse
  // samples a second gives 256, one above the longest accepted.
  const RefusedCase cases[] = {
      {"four levels", 4, 480, [](LullexConfig&) {}},
      {"strength above 1", 0, 30, [](LullexConfig& c) { c.strength = 1.0000001f; }},
      {"negative blend", 0, 30, [](LullexConfig& c) { c.globalBlend = -0.0001f; }},
      {"target weight NaN", 0, 30, [](LullexConfig& c) { c.fineTargetWeight = std::numeric_limits<float>::quiet_NaN(); }},
      {"recenter gain above 1", 0, 30, [](LullexConfig& c) { c.recenterGain = 1.5f; }},
      {"recenter ramp negative", 0, 30, [](LullexConfig& c) { c.recenterRamp = -1; }},
      {"rest mode 2", 0, 30, [](LullexConfig& c) { c.restMode = 2; }},
      {"window beyond 30·2^L", 1, 60, [](LullexConfig& c) { c.windowLength = 62; }},
      {"output step 0", 0, 30, [](LullexConfig& c) { c.outputStep = 0; }},
      {"output step beyond the window", 0, 30, [](LullexConfig& c) { c.outputStep = 31; }},
      {"odd output step with one level", 1, 60, [](LullexConfig& c) { c.outputStep = 3; }},
      {"odd window with one level", 1, 60, [](LullexConfig& c) { c.windowLength = 59; }},
      {"trend window of 256 coarse samples", 0, 30, [](LullexConfig& c) { c.trendWindowSeconds = 256.0f / 15; }},
      {"negative trend window", 0, 30, [](LullexConfig& c) { c.trendWindowSeconds = -1; }},
      {"rest hold NaN", 0, 30, [](LullexConfig& c) { c.restHoldSeconds = std::numeric_limits<float>::quiet_NaN(); }},
      {"frame rate 0", 0, 0, [](LullexConfig&) {}},
      {"negative frame rate", 1, -60, [](LullexConfig&) {}},
      {"frame rate NaN", 0, std::numeric_limits<float>::quiet_NaN(), [](LullexConfig&) {}},
  };
  configure(0, 30);
  // Gives the context some progress, so a refusal that cleared the counters would show in the byte
  // comparison.
  submit(5);
  std::vector<unsigned char> before(sizeof(LullexContext));
  std::memcpy(before.data(), ctx.get(), sizeof(LullexContext));
  for (const RefusedCase& c : cases) {
    // The default settings are requested for at most three levels, so the case with four differs
    // in the level count passed to configure.
    LullexConfig config = defaultConfig(c.levels > 3 ? 3 : c.levels);
    c.change(config);
    EXPECT_EQ(lullexConfigure(ctx.get(), c.levels, model.get(), c.fps, config), LULLEX_INVALID_PARAMETER) << c.what;
    EXPECT_EQ(std::memcmp(before.data(), ctx.get(), sizeof(LullexContext)), 0) << c.what;
  }
  // A missing model and a missing context are refused with the same code as a bad value.
  EXPECT_EQ(lullexConfigure(ctx.get(), 0, nullptr, 30, defaultConfig(0)), LULLEX_INVALID_PARAMETER);
  EXPECT_EQ(lullexConfigure(nullptr, 0, model.get(), 30, defaultConfig(0)), LULLEX_INVALID_PARAMETER);
}

// The counterpart of the refusals: values exactly on a limit must pass. Sixty frames a second with
// one level leave 30 operating and 15 coarse samples a second, so 17 s make 255.
TEST_F(SmootherFixture, ConfigureAcceptsTheEdgesOfEveryRange) {
  LullexConfig config = defaultConfig(1);
  config.strength = 1;
  config.globalBlend = 0;
  config.trendWindowSeconds = 255.0f / 15;  // 255 coarse samples at 60 fps, one level
  EXPECT_EQ(lullexConfigure(ctx.get(), 1, model.get(), 60, config), LULLEX_SUCCESS);
  EXPECT_EQ(ctx->trendWindow, 255);
  config.windowLength = 0;  // no window: any output step
  config.outputStep = 7;
  EXPECT_EQ(lullexConfigure(ctx.get(), 1, model.get(), 60, config), LULLEX_SUCCESS);
  // With a window again in force, the output step may equal it but not exceed it.
  config.windowLength = 60;
  config.outputStep = 60;
  EXPECT_EQ(lullexConfigure(ctx.get(), 1, model.get(), 60, config), LULLEX_SUCCESS);
}

TEST_F(SmootherFixture, TheLongestTrendWindowFitsTheSampleBuffer) {
  LullexConfig config = defaultConfig(0);
  config.trendWindowSeconds = 17.0f;  // 255 coarse samples at 30 fps
  config.iterations = 2;
  configure(0, 30, config);
  ASSERT_EQ(ctx->trendWindow, 255);
  // Serves as a marker: a write past the end of the sample buffer would change it, and the
  // deferred path has no other reason to touch it.
  ctx->undeferredGain = 0.5f;  // the field after the buffer
  // 600 frames at 30 fps last 20 s, longer than the 17 s trend window, so the window fills
  // completely.
  const std::vector<qzquat> path = shakyPath(600, 0.01, 2);
  const std::vector<qzquat> smoothed = streamAll(ctx.get(), path);
  ASSERT_EQ(smoothed.size(), path.size());
  EXPECT_EQ(ctx->undeferredGain, 0.5f);
  // The measured excess over the constraint is zero on the boundary, so the small tolerance covers
  // rounding alone.
  for (size_t i = 0; i < path.size(); ++i) EXPECT_LE(qzHitConstraint(model.get(), nullptr, path[i], smoothed[i]), 1e-5);
}

TEST_F(SmootherFixture, SubmissionStopsAtAFullFrameBuffer) {
  for (uint32_t levels : {0u, 2u}) {
    ctx = newContext();
    configure(levels, 30.0f * (1 << levels));
    // The buffer holds 30·2^levels frames: 30 with no level, 120 with two.
    submit(30 << levels);
    uint32_t free = 99;
    lullexQuery(ctx.get(), nullptr, nullptr, nullptr, &free);
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(lullexSubmitFrame(ctx.get(), nullptr, frameOf(QZ_EYE_QUAT)), LULLEX_OVERFLOW);
    // The refused frame must not be counted, or the stream would hold an entry without data.
    EXPECT_EQ(ctx->submitted, 30u << levels);
  }
}

TEST_F(SmootherFixture, QueryAfterBeginReportsAnEmptyStream) {
  configure(2, 120);
  // Non-zero starting values prove that the query writes each result, including those that are
  // zero.
  uint32_t s = 9, m = 9, d = 9, f = 9;
  EXPECT_EQ(lullexQuery(ctx.get(), &s, &m, &d, &f), LULLEX_SUCCESS);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(f, 120u);
}

// With one level, frames 0 and 1 form operating sample 0, frames 2 and 3 sample 1, and these two
// form the coarse sample stored from slot 512 on. The angles 0.10 to 0.40 give means of 0.15 and
// 0.35, then 0.25.
TEST_F(SmootherFixture, PyramidFormsOperatingAndCoarseSamplesAsPairMeans) {
  configure(1, 60);
  // A unit quaternion cannot have a w of 9, so slots not yet written are easy to recognise.
  for (qzquat& q : ctx->inputPool) q = {9, 9, 9, 9};
  const qzquat f0 = axisAngle(0, 0, 1, 0.10), f1 = axisAngle(0, 0, 1, 0.20);
  const qzquat f2 = axisAngle(0, 0, 1, 0.30), f3 = axisAngle(0, 0, 1, 0.40);
  lullexSubmitFrame(ctx.get(), nullptr, frameOf(f0));
  EXPECT_EQ(ctx->inputPool[0].w, 9.0f);  // nothing formed from one frame
  EXPECT_EQ(ctx->inputPool[512].w, 9.0f);
  lullexSubmitFrame(ctx.get(), nullptr, frameOf(f1));
  EXPECT_NEAR(angleBetween(ctx->inputPool[0], axisAngle(0, 0, 1, 0.15)), 0, 1e-6);
  lullexSubmitFrame(ctx.get(), nullptr, frameOf(f2));
  lullexSubmitFrame(ctx.get(), nullptr, frameOf(f3));
  EXPECT_NEAR(angleBetween(ctx->inputPool[1], axisAngle(0, 0, 1, 0.35)), 0, 1e-6);
  EXPECT_NEAR(angleBetween(ctx->inputPool[512], axisAngle(0, 0, 1, 0.25)), 0, 1e-6);
}

// With no levels the frames are the operating samples and the coarse sample is the mean of two
// frames. Averaging angles wrapped to ±π would give about −0.01, nearly half a turn from the
// wanted π − 0.01.
TEST_F(SmootherFixture, PyramidAveragesAcrossTheHalfTurnSeamTheShortWay) {
  configure(0, 30);
  lullexSubmitFrame(ctx.get(), nullptr, frameOf(axisAngle(0, 0, 1, kPi - 0.05)));
  lullexSubmitFrame(ctx.get(), nullptr, frameOf(axisAngle(0, 0, 1, kPi + 0.03)));
  EXPECT_NEAR(angleBetween(ctx->inputPool[512], axisAngle(0, 0, 1, kPi - 0.01)), 0, 1e-5);
}

// The requested count is measured from the oldest frame held, not from the last result, and is
// rounded up to a multiple of ten. Asking for 2 gives 10, asking for 15 afterwards gives 20, and 0
// means everything held.
TEST_F(SmootherFixture, ProcessPublishesWholeBlocksOfTenFromTheOldestFrame) {
  configure(1, 60);
  EXPECT_EQ(lullexProcess(ctx.get(), 0), LULLEX_UNDERRUN);
  submit(60);
  EXPECT_EQ(lullexProcess(ctx.get(), 61), LULLEX_INVALID_PARAMETER);
  EXPECT_EQ(lullexProcess(ctx.get(), 2), LULLEX_SUCCESS);
  EXPECT_EQ(ctx->fineEnd, 10u);
  EXPECT_EQ(lullexProcess(ctx.get(), 15), LULLEX_SUCCESS);
  EXPECT_EQ(ctx->fineEnd, 20u);
  EXPECT_EQ(lullexProcess(ctx.get(), 0), LULLEX_SUCCESS);
  EXPECT_EQ(ctx->fineEnd, 60u);
  ctx = newContext();
  configure(1, 60);
  submit(25);
  EXPECT_EQ(lullexProcess(ctx.get(), 25), LULLEX_SUCCESS);
  // Rounding up stops at the frames that exist: 25, not 30.
  EXPECT_EQ(ctx->fineEnd, 25u);
}

// Submitting to cleared storage succeeds, because a levelOffset of 0 reads as three levels.
// Processing is refused while the model is missing and again when strengthLevel exceeds 4; a
// levelOffset outside its range makes submission fail too.
TEST_F(SmootherFixture, ANeverConfiguredContextIsRefused) {
  EXPECT_EQ(lullexSubmitFrame(ctx.get(), nullptr, frameOf(QZ_EYE_QUAT)), LULLEX_SUCCESS);  // cleared storage: L = 3
  EXPECT_EQ(lullexProcess(ctx.get(), 0), LULLEX_INTERNAL);
  ctx->model = model.get();
  ctx->strengthLevel = 5;
  EXPECT_EQ(lullexProcess(ctx.get(), 0), LULLEX_INTERNAL);
  ctx->levelOffset = 7;
  EXPECT_EQ(lullexSubmitFrame(ctx.get(), nullptr, frameOf(QZ_EYE_QUAT)), LULLEX_INTERNAL);
}

TEST_F(SmootherFixture, FetchWritesWhatExistsInTheRequestedFormat) {
  configure(0, 30);
  submit(30);
  ASSERT_EQ(lullexProcess(ctx.get(), 10), LULLEX_SUCCESS);  // 10 smoothed
  qzquat out[12];
  void* tags[12];
  uint32_t delivered = 77;
  // An unknown format is refused before anything is written, so the count keeps its old value.
  EXPECT_EQ(lullexFetch(ctx.get(), 4, out, nullptr, 0, 1, &delivered), LULLEX_INVALID_PARAMETER);
  EXPECT_EQ(delivered, 77u);
  // Frames 5 to 11 are asked for and ten are smoothed, so 5 to 9 are delivered along with the
  // underrun code.
  EXPECT_EQ(lullexFetch(ctx.get(), 0, out, tags, 5, 7, &delivered), LULLEX_UNDERRUN);
  EXPECT_EQ(delivered, 5u);
  EXPECT_EQ(lullexFetch(ctx.get(), 0, out, nullptr, 11, 3, &delivered), LULLEX_UNDERRUN);
  EXPECT_EQ(delivered, 0u);
  // In 32 bits the start plus the count wraps round to 16. The request must still count as
  // starting beyond the smoothed frames and not as a small range.
  EXPECT_EQ(lullexFetch(ctx.get(), 0, out, nullptr, 0xFFFFFFF0u, 0x20u, &delivered), LULLEX_UNDERRUN);
  EXPECT_EQ(delivered, 0u);

  // The same four frames in each format: the smoothed orientation, its conjugate, the correction
  // from recorded to smoothed, and the reverse correction.
  qzquat s[4], c[4], d[4], e[4];
  ASSERT_EQ(lullexFetch(ctx.get(), 0, s, nullptr, 2, 4, nullptr), LULLEX_SUCCESS);
  ASSERT_EQ(lullexFetch(ctx.get(), 1, c, nullptr, 2, 4, nullptr), LULLEX_SUCCESS);
  ASSERT_EQ(lullexFetch(ctx.get(), 2, d, nullptr, 2, 4, nullptr), LULLEX_SUCCESS);
  ASSERT_EQ(lullexFetch(ctx.get(), 3, e, nullptr, 2, 4, nullptr), LULLEX_SUCCESS);
  for (int i = 0; i < 4; ++i) {
    // Nothing has been dropped, so frame 2 + i is still found at that index of the buffer.
    const qzquat q = ctx->frames[2 + i].orientation;
    EXPECT_EQ(c[i].w, s[i].w);
    EXPECT_EQ(c[i].x, -s[i].x);
    EXPECT_NEAR(angleBetween(d[i] * q, s[i]), 0, 1e-6);  // the correction turns q into s
    EXPECT_NEAR(angleBetween(e[i] * s[i], q), 0, 1e-6);  // and back
  }
}

TEST_F(SmootherFixture, DropReleasesAlignedSmoothedFramesOnly) {
  configure(1, 60);
  submit(20);
  ASSERT_EQ(lullexProcess(ctx.get(), 4), LULLEX_SUCCESS);  // 10 smoothed
  uint32_t released = 99;
  // With one level the count must be a multiple of 2, since an operating sample spans two frames.
  // The refusal leaves both the result and the context unchanged.
  EXPECT_EQ(lullexDrop(ctx.get(), 3, &released), LULLEX_INVALID_PARAMETER);
  EXPECT_EQ(released, 99u);
  EXPECT_EQ(ctx->dropped, 0u);
  // Twelve is aligned, but ten frames are smoothed, so those ten are released and the shortage is
  // reported.
  EXPECT_EQ(lullexDrop(ctx.get(), 12, &released), LULLEX_UNDERRUN);
  EXPECT_EQ(released, 10u);
  EXPECT_EQ(ctx->dropped, 10u);
}

TEST_F(SmootherFixture, StreamingDeliversEveryFrameInOrderAtTheDefaultDelay) {
  configure(1, 60);
  std::vector<qzquat> path = shakyPath(100, 0.005, 3);
  std::vector<qzquat> delivered;
  std::vector<void*> tagsOut;
  qzquat out[60];
  for (int i = 0; i < 100; ++i) {
    const LullexFrame frame = frameOf(path[i]);
    // The array works both ways: its first entry carries the tag of the incoming frame, and the
    // call then fills it with the tags of delivered frames. It therefore needs room for a whole
    // window, not for one tag.
    void* tags[60] = {reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1))};
    const int32_t r = lullexStream(ctx.get(), &frame, tags, out, 0, i == 99 ? 1 : 0);
    const int call = i + 1;
    // The first output comes when 60 frames are held, then two on each second call. Calls 60 to 98
    // deliver 20·2 = 40 frames and the flush on call 100 the remaining 60.
    const int expected = call == 100 ? 60 : (call >= 60 && call % 2 == 0 ? 2 : 0);
    ASSERT_EQ(r, expected) << call;
    delivered.insert(delivered.end(), out, out + r);
    tagsOut.insert(tagsOut.end(), tags, tags + r);
  }
  ASSERT_EQ(delivered.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(tagsOut[i], reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
    // The corner of a 3° box lies at 3·√3 ≈ 5.20°; the bound of 3.1·1.8 = 5.58° leaves a little
    // room.
    EXPECT_LT(angleBetween(delivered[i], path[i]), 3.1 * kDegree * 1.8);  // within the box's corner
  }
  EXPECT_EQ(ctx->submitted - ctx->dropped, 0u);

  // 101 frames: the last one stays held, already delivered.
  ctx = newContext();
  configure(1, 60);
  path = shakyPath(101, 0.005, 3);
  int last = 0;
  for (int i = 0; i < 101; ++i) {
    const LullexFrame frame = frameOf(path[i]);
    last = lullexStream(ctx.get(), &frame, nullptr, out, 0, i == 100 ? 1 : 0);
  }
  // Calls 60 to 100 delivered 21·2 = 42 frames, so the flush has 59 left. It can release 58 of
  // them, as drops go in pairs at this level.
  EXPECT_EQ(last, 59);
  EXPECT_EQ(ctx->submitted - ctx->dropped, 1u);
}

// Without a frame the call is a no-op, and a flush of an empty stream is an underrun. Once frames
// are held, the flush delivers them although the window never filled.
TEST_F(SmootherFixture, StreamWithoutAFrame) {
  configure(0, 30);
  qzquat out[30];
  EXPECT_EQ(lullexStream(ctx.get(), nullptr, nullptr, out, 0, 0), 0);
  EXPECT_EQ(lullexStream(ctx.get(), nullptr, nullptr, out, 0, 1), LULLEX_UNDERRUN);
  submit(7);
  EXPECT_EQ(lullexStream(ctx.get(), nullptr, nullptr, out, 0, 1), 7);
}

// With two levels one operating sample takes four frames, so three frames leave nothing to smooth.
TEST_F(SmootherFixture, AStreamShorterThanOneOperatingSamplePassesThroughUnsmoothed) {
  configure(2, 120);
  // Poisons the working buffer: a result computed from it instead of from the frames would turn
  // into NaN.
  for (qzvec& v : ctx->sampleBuffer) v = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  const std::vector<qzquat> path = {axisAngle(1, 0, 0, 0.2), axisAngle(1, 0, 0, 0.25), axisAngle(1, 0, 0, 0.3)};
  const std::vector<qzquat> smoothed = streamAll(ctx.get(), path);
  ASSERT_EQ(smoothed.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(angleBetween(smoothed[i], path[i]), 0.0) << i;
}

struct LevelCase {
  uint32_t levels;
  float strength;
};

// The central promise: whatever the camera does, the smoothed view never turns farther from the
// recorded one than the crop constraint admits, at every rate and strength.
TEST_F(SmootherFixture, ASmoothedShakyPathNeverLeavesTheCropConstraint) {
  const LevelCase cases[] = {{0, 0.25f}, {0, 1.0f}, {0, 0.0f}, {1, 0.5f}, {2, 0.75f}, {3, 0.25f}};
  for (const LevelCase& c : cases) {
    ctx = newContext();
    LullexConfig config = defaultConfig(c.levels);
    config.strength = c.strength;
    configure(c.levels, 30.0f * (1 << c.levels), config);
    // Three levels buffer 30·8 = 240 frames, so 500 take the stream past two full windows.
    const int frames = c.levels == 3 ? 500 : 260;
    // The last argument halves with each level because the frame rate doubles.
    const std::vector<qzquat> path = shakyPath(frames, 0.08, 11 + c.levels, 0.004 / (1 << c.levels));
    const std::vector<qzquat> smoothed = streamAll(ctx.get(), path);
    ASSERT_EQ(smoothed.size(), path.size());
    double worst = -1, inputAcceleration = 0, outputAcceleration = 0;
    for (size_t i = 0; i < path.size(); ++i) {
      worst = std::max<double>(worst, qzHitConstraint(model.get(), nullptr, path[i], smoothed[i]));
      if (i >= 2) {
        // The second difference of the rotation vectors stands for angular acceleration. The limit
        // of 0.25 on the sum of squares asks for at most half the root mean square of the input.
        const qzvec a = rotationLog(path[i]) - 2.0f * rotationLog(path[i - 1]) + rotationLog(path[i - 2]);
        const qzvec b = rotationLog(smoothed[i]) - 2.0f * rotationLog(smoothed[i - 1]) + rotationLog(smoothed[i - 2]);
        inputAcceleration += dot(a, a);
        outputAcceleration += dot(b, b);
      }
    }
    EXPECT_LE(worst, 1e-5) << c.levels << " " << c.strength;
    // And it is smoother than what came in.
    EXPECT_LT(outputAcceleration, 0.25 * inputAcceleration) << c.levels << " " << c.strength;
  }
}

TEST_F(SmootherFixture, APathThatIsAlreadySmoothComesBackNearlyUnchanged) {
  for (uint32_t levels : {0u, 1u, 3u}) {
    // A camera at rest, and a steady pan of about 2.6° a second.
    for (double rate : {0.0, 0.0015}) {
      ctx = newContext();
      configure(levels, 30.0f * (1 << levels));
      std::vector<qzquat> path;
      const int frames = 240 << levels;
      // Dividing by 2^levels keeps the pan at 0.0015·30 = 0.045 rad a second at each frame rate.
      for (int i = 0; i < frames; ++i) path.push_back(axisAngle(0.2, 1, 0.1, 0.3 + rate * i / (1 << levels)));
      const std::vector<qzquat> smoothed = streamAll(ctx.get(), path);
      ASSERT_EQ(smoothed.size(), path.size());
      double worst = 0;
      for (int i = 0; i < frames; ++i) worst = std::max(worst, angleBetween(path[i], smoothed[i]));
      // A still camera must come back within 0.001°; the pan is allowed 0.3°.
      EXPECT_LT(worst, (rate == 0 ? 0.001 : 0.3) * kDegree) << levels << " " << rate;
    }
  }
}

// One context runs both kinds of stream in turn, while two others run one kind each. Comparing
// bytes rather than angles reveals even a rounding difference caused by a field that both streams
// write.
TEST_F(SmootherFixture, DeferredAndUndeferredStreamsOnOneContextLeaveEachOtherAlone) {
  configure(0, 30);
  auto alone = newContext(), undeferredAlone = newContext();
  ASSERT_EQ(lullexConfigure(alone.get(), 0, model.get(), 30, defaultConfig(0)), LULLEX_SUCCESS);
  ASSERT_EQ(lullexConfigure(undeferredAlone.get(), 0, model.get(), 30, defaultConfig(0)), LULLEX_SUCCESS);
  lullexBegin(alone.get());
  lullexBegin(undeferredAlone.get());
  const std::vector<qzquat> path = shakyPath(120, 0.03, 5);
  qzquat out[30], outAlone[30];
  for (size_t i = 0; i < path.size(); ++i) {
    const LullexFrame frame = frameOf(path[i]);
    const int32_t r = lullexStream(ctx.get(), &frame, nullptr, out, 0, 0);
    ASSERT_EQ(lullexStream(alone.get(), &frame, nullptr, outAlone, 0, 0), r);
    for (int k = 0; k < r; ++k) EXPECT_EQ(std::memcmp(&out[k], &outAlone[k], sizeof(qzquat)), 0);
    qzquat u, uAlone;
    lullexUndeferredStream(ctx.get(), &u, 0, path[i]);
    lullexUndeferredStream(undeferredAlone.get(), &uAlone, 0, path[i]);
    EXPECT_EQ(std::memcmp(&u, &uAlone, sizeof(qzquat)), 0);
  }
}

}  // namespace
