/*
 * Drives the tone-mapping engine through its public calls on synthetic statistics. An Engine runs
 * Init, then Query, then fills the inputs, and its run() executes one Frame in a chosen mode. The
 * context carries smoothing history from one frame to the next, while the results are rewritten by
 * later runs. The tests therefore compare first frames with later ones, or compare the context
 * before and after a call to prove that a mode leaves the history alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/QMRCC_LI14.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"

namespace {

// One frame's statistics: a luma histogram, colour histograms and a textured thumbnail.
struct Frame {
  // The histograms have 4096 bins, one per 12-bit level, and the thumbnail has 30 rows of 45
  // cells.
  std::vector<uint16_t> y = std::vector<uint16_t>(4096, 0), r = std::vector<uint16_t>(4096, 0),
                        g = std::vector<uint16_t>(4096, 0), b = std::vector<uint16_t>(4096, 0),
                        thumb = std::vector<uint16_t>(1350, 0);

  // A scene weighted towards the shadows, with strong local contrast.
  static Frame shadows(uint16_t peakBin = 600) {
    Frame f;
    // With the default peakBin the first 600 bins hold 180000 counts and the other 3496 hold
    // 69920, so the shadows dominate. A larger peakBin spreads the weight towards brighter levels
    // and gives a different table.
    for (int i = 0; i < 4096; ++i) f.y[i] = static_cast<uint16_t>(i < peakBin ? 300 : 20);
    // The single spike of 200 counts at bin 3 passes the 32-pixel threshold of the black point
    // estimate, so this frame has a black point of 3.
    for (auto* h : {&f.r, &f.g, &f.b}) (*h)[3] = 200;
    // Cell c of row r has index 45r + c, and adding r gives 46r + c, whose parity depends on c
    // alone. Neighbouring columns therefore alternate between 100 and 4000.
    for (int i = 0; i < 1350; ++i) f.thumb[i] = (i + i / 45) % 2 ? 4000 : 100;
    return f;
  }
  // The pointers refer to this frame's own vectors, so the frame must stay alive until Execute has
  // returned. A temporary passed to run() lives just long enough.
  QMRCC_LI14_Stats stats() const { return {y.data(), r.data(), g.data(), b.data(), thumb.data()}; }
};

struct Engine {
  std::unique_ptr<QMRCC_LI14_Context> context = std::make_unique<QMRCC_LI14_Context>();
  std::unique_ptr<QMRCC_LI14_Results> results = std::make_unique<QMRCC_LI14_Results>();
  std::unique_ptr<QMRCC_LI14_Inputs> inputs = std::make_unique<QMRCC_LI14_Inputs>();
  // A copy of the defaults, so a test can change single fields without affecting other engines.
  QMRCC_LI14_LiveParams live = *QMRCC_LI14_getDefaultLiveParams();

  Engine() {
    QMRCC_LI14_Init(QMRCC_LI14_getDefaultInitParams(), nullptr, context.get(), results.get());
    // The tone-mapping block's query: row 1, column 0.
    const QMRCC_LI14_QueryInputs q{1, 0, 71, 33333};
    // The query writes into live, so overrides of single fields, here and in the tests, have to
    // follow it.
    QMRCC_LI14_Query(QMRCC_LI14_getDefaultQueryParams(), &q, nullptr, &live);
    live.fGainCorrectionSmoothing = 0;  // the gain correction of each frame as it comes
    std::memset(inputs.get(), 0, sizeof(*inputs));
    inputs->usEVBias = 64;
    inputs->nBayerImage = 4096 * 16;
    // The size is in bytes: 1024 entries of 16 bits.
    std::memcpy(inputs->usToneCurve, tunedTCs::getPointer(tunedTCs::TC_full_direct), 2048);
  }

  // Returns a reference to the engine's own results, which the next run overwrites. A test that
  // needs them after another run on the same engine has to copy them.
  const QMRCC_LI14_Results& run(const Frame& f, int mode) {
    inputs->stats = f.stats();
    inputs->eMode = mode;
    QMRCC_LI14_Execute(&live, inputs.get(), context.get(), results.get());
    return *results;
  }
};

TEST(QMRCCLI14, QueryOfTheBlockGivesRetention243) {
  Engine e;
  EXPECT_EQ(e.live.ucTemporalStrength, 243);
  EXPECT_EQ(e.live.ucIntensity, 128);
}

TEST(QMRCCLI14, InitSetsUnityState) {
  Engine e;
  EXPECT_EQ(e.context->skynessCorrection, 1.0f);
  EXPECT_EQ(e.context->gainCorrection, 1024u);
  EXPECT_EQ(e.context->temporal.usPrevEvBias, 64);
  // The history keeps three more fraction bits than the table, so unity is 8 × 128 = 1024.
  EXPECT_EQ(e.context->temporal.pPreviousLUTCoeffs[2000], 1024);
  EXPECT_EQ(e.context->temporal.forcedSmoothingCoeffRemainingDurationLUT, 1u);
  for (int16_t v : e.results->pLUTCoeffs) ASSERT_EQ(v, 128);
  EXPECT_EQ(e.results->stUSMWeights.uiInvMaxAmplification, 1);
}

TEST(QMRCCLI14, FirstExecuteIsUnfilteredAndLaterOnesRetain243) {
  const Frame a = Frame::shadows(600), b = Frame::shadows(1800);
  Engine fresh;
  Engine disturbed;  // whatever history a context holds, the first frame ignores it
  std::fill(disturbed.context->temporal.pPreviousLUTCoeffs, disturbed.context->temporal.pPreviousLUTCoeffs + 4098,
            int16_t{3000});
  // Held by value because the second frame below runs on the same engine and replaces its results.
  const QMRCC_LI14_Results first = fresh.run(a, LI14_MODE_TABLE_AND_BLACK_POINTS);
  EXPECT_EQ(std::memcmp(first.pLUTCoeffs, disturbed.run(a, LI14_MODE_TABLE_AND_BLACK_POINTS).pLUTCoeffs,
                        sizeof(first.pLUTCoeffs)),
            0);
  EXPECT_NE(first.pLUTCoeffs[200], 128) << "a shadow scene is brightened";

  // A new engine has no history to mix in, so its first frame supplies the unfiltered table for b.
  Engine other;
  const QMRCC_LI14_Results unfilteredB = other.run(b, LI14_MODE_TABLE_AND_BLACK_POINTS);
  const QMRCC_LI14_Results& second = fresh.run(b, LI14_MODE_TABLE_AND_BLACK_POINTS);
  for (int i : {1, 200, 1000, 3000, 4096}) {
    const int32_t l = unfilteredB.pLUTCoeffs[i], p = 8 * first.pLUTCoeffs[i];
    // The new table gets 13/256 of the weight and the previous one 243/256, with p scaled by 8
    // like the stored history. For example, a new entry of 128 after 256 gives (262144 + 1024 ×
    // 243 + 128) >> 11 = 249.
    EXPECT_EQ(second.pLUTCoeffs[i], (2048 * l + (p - 8 * l) * 243 + 128) >> 11) << i;
  }
}

TEST(QMRCCLI14, BlackPointsFollowGreenAndStopAtTheirMaximum) {
  struct Case {
    int redBin, greenBin, blueBin;
    uint16_t expected;
  };
  // The first case returns the green bin itself, the second has green at bin 10 and stops at the
  // maximum of 4, and the third stays at 0 although red and blue sit at bin 200.
  for (const Case& c : {Case{1, 3, 2, 3}, Case{0, 10, 0, 4}, Case{200, 0, 200, 0}}) {
    Engine e;
    Frame f = Frame::shadows();
    // Removes the spikes at bin 3 that the standard frame puts in the colour histograms, since
    // they would pass the threshold themselves.
    std::fill(f.r.begin(), f.r.end(), 0);
    std::fill(f.g.begin(), f.g.end(), 0);
    std::fill(f.b.begin(), f.b.end(), 0);
    f.r[c.redBin] = f.g[c.greenBin] = f.b[c.blueBin] = 200;  // the threshold is 32 pixels
    const QMRCC_LI14_Results& r = e.run(f, LI14_MODE_BLACK_POINTS);
    EXPECT_EQ(r.stBlackPointRGB.uiG, c.expected) << c.greenBin;
    EXPECT_EQ(r.stBlackPointRGB.uiR, c.expected) << "red follows green with the default chroma weight";
    EXPECT_EQ(r.stBlackPointRGB.uiB, c.expected);
    for (int16_t v : r.pLUTCoeffs) ASSERT_EQ(v, 128) << "black points only: the table does not change";
  }
}

TEST(QMRCCLI14, TableModeReportsTheSmoothedBlackPoints) {
  Engine e;
  const Frame f = Frame::shadows();
  e.run(f, LI14_MODE_BLACK_POINTS);
  const QMRCC_LI14_Results& r = e.run(f, LI14_MODE_TABLE);
  // The context stores the black point in sixteenths, and adding 8 before the shift rounds to the
  // nearest level: stored values from 40 to 55 report 3.
  EXPECT_EQ(r.stBlackPointRGB.uiG, (e.context->temporal.stBlackPointRGB.uiG + 8) >> 4);
  EXPECT_EQ(r.stBlackPointRGB.uiG, 3);
}

TEST(QMRCCLI14, HistogramSamplingHint) {
  struct Case {
    uint16_t peak;
    int8_t expected;
  };
  // The other bins hold at most 300 counts, so bin 100 is the peak. The last two cases fix the
  // boundary: 16384 still gives 1 and 16385 gives 0.
  for (const Case& c : {Case{65535, -1}, Case{16384, 1}, Case{16385, 0}}) {
    Engine e;
    Frame f = Frame::shadows();
    f.y[100] = c.peak;
    EXPECT_EQ(e.run(f, LI14_MODE_BLACK_POINTS).histoSampling, c.expected) << c.peak;
  }
}

TEST(QMRCCLI14, CurveFactorsSaturateTheirFields) {
  Engine e;
  e.live.ucIntensity = 255;
  e.live.usThLowScale = 60000;
  // Whole curves are filled with one value, so the result does not depend on where they are
  // sampled. 255 × 1.5 exceeds 8 bits and 60000 × 2 exceeds 16 bits, so both products must be
  // clamped, not wrapped.
  for (float& f : e.live.fIntensityCurve) f = 1.5f;
  for (float& f : e.live.fThLowCurve) f = 2.0f;
  e.run(Frame::shadows(), LI14_MODE_BLACK_POINTS);
  EXPECT_EQ(e.context->uiIntensity, 255);
  EXPECT_EQ(e.context->uiThLow, 65535);
}

TEST(QMRCCLI14, ResetModeLeavesTheContext) {
  Engine e;
  // A normal frame first moves the context away from its initial state; otherwise a reset that
  // reinitialised it could go unnoticed.
  e.run(Frame::shadows(), LI14_MODE_TABLE_AND_BLACK_POINTS);
  const QMRCC_LI14_Context before = *e.context;
  const QMRCC_LI14_Results& r = e.run(Frame::shadows(1800), LI14_MODE_RESET);
  EXPECT_EQ(std::memcmp(&before, e.context.get(), sizeof(before)), 0);
  for (int16_t v : r.pLUTCoeffs) ASSERT_EQ(v, 128);
  EXPECT_EQ(r.stBlackPointRGB.uiG, 0);
  EXPECT_EQ(r.stUSMWeights.uiInvMaxCompression, 1);
}

TEST(QMRCCLI14, TestPatternBandMovesEvery30Calls) {
  Engine e;
  const Frame f = Frame::shadows();
  int start = 0;
  // The loop ends at call 466. The fifteenth move comes at call 452, where 15 × 256 = 3840 wraps
  // to 0.
  for (int call = 1; call <= 15 * 31 + 1; ++call) {
    const QMRCC_LI14_Results& r = e.run(f, LI14_MODE_TEST_PATTERN);
    // The band sits at 0..255 for calls 1 to 31 and moves by 256 every 30 calls after that.
    const int expectedStart = call <= 31 ? 0 : (((call - 2) / 30) * 256) % 3840;
    // Checks the whole first stay, the first move at call 32, and then the first call at each new
    // position: 62, 92 and so on.
    if (call <= 32 || call % 30 == 2) {
      ASSERT_EQ(r.pLUTCoeffs[expectedStart], 0) << call;
      ASSERT_EQ(r.pLUTCoeffs[expectedStart + 255], 0) << call;
      ASSERT_EQ(r.pLUTCoeffs[(expectedStart + 256) % 4098], expectedStart + 256 < 4098 ? 128 : 0) << call;
    }
    if (call <= 30) {
      // Calls 1 to 10 give -1, calls 11 to 20 give 0 and calls 21 to 30 give 1.
      EXPECT_EQ(r.histoSampling, (call - 1) / 10 - 1) << call;
    }
    start = expectedStart;
  }
  EXPECT_EQ(start, 0) << "after 15 moves the band is back at 0";
}

TEST(QMRCCLI14, UnsharpMaskWeightsOfAUnityTable) {
  std::vector<int16_t> table(4098, 128);
  ts_CC_LI14_USMWeights w{};
  LI14_EstimateParamsUSM(table.data(), 64, &w);
  EXPECT_EQ(w.uiInvMaxAmplification, 128);
  EXPECT_EQ(w.uiInvMaxCompression, 128);
  table[7] = 128 + 512;  // strongest amplification: 16384 / 512
  LI14_EstimateParamsUSM(table.data(), 64, &w);
  EXPECT_EQ(w.uiInvMaxAmplification, 32);
}

TEST(QMRCCLI14, EmptyOrMissingLumaGivesTheResetResults) {
  Engine e;
  e.run(Frame::shadows(), LI14_MODE_TABLE_AND_BLACK_POINTS);
  const QMRCC_LI14_Context before = *e.context;
  Frame empty = Frame::shadows();
  std::fill(empty.y.begin(), empty.y.end(), 0);
  const QMRCC_LI14_Results& r = e.run(empty, LI14_MODE_TABLE_AND_BLACK_POINTS);
  for (int16_t v : r.pLUTCoeffs) ASSERT_EQ(v, 128);
  EXPECT_EQ(std::memcmp(&before, e.context.get(), sizeof(before)), 0);
  // Clears the statistics pointers. Execute is called directly because run() would fill them in
  // again.
  e.inputs->stats = {};
  e.inputs->eMode = LI14_MODE_BLACK_POINTS;
  QMRCC_LI14_Execute(&e.live, e.inputs.get(), e.context.get(), e.results.get());
  EXPECT_EQ(e.results->stBlackPointRGB.uiG, 0);
}

TEST(QMRCCLI14, SaveAndRestoreCarryTheSmoothing) {
  const Frame a = Frame::shadows(600), b = Frame::shadows(1800);
  Engine first;
  first.run(a, LI14_MODE_TABLE_AND_BLACK_POINTS);
  std::vector<uint8_t> state(QMRCC_LI14_PERSISTENT_STATE_SIZE);
  // The state must be saved before first processes b, because that run moves its history on. Both
  // engines then filter b against the same past and must agree bit for bit.
  QMRCC_LI14_SavePersistentState(first.context.get(), state.data());
  Engine second;
  QMRCC_LI14_RestorePersistentState(state.data(), second.context.get());
  const QMRCC_LI14_Results expected = first.run(b, LI14_MODE_TABLE_AND_BLACK_POINTS);
  EXPECT_EQ(std::memcmp(expected.pLUTCoeffs, second.run(b, LI14_MODE_TABLE_AND_BLACK_POINTS).pLUTCoeffs,
                        sizeof(expected.pLUTCoeffs)),
            0);
}

}  // namespace
