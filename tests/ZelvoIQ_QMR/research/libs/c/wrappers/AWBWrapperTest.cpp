/*
 * Drives the white-balance wrapper through its life cycle: defaults, an update from the two lens
 * records, a run on statistics, a reset, and copying its state to another wrapper. The update
 * supplies averaged gain and exposure and, on a first render, the starting lux level, so it comes
 * before the run. Results of the engine stay in the wrapper's context, apart from the scales that
 * reset restores.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/AWBWrapper.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

// Every window has the same unsaturated colour, with green at 1.5 times red and 1.2 times blue.
std::unique_ptr<awb::stats> neutralStats() {
  auto s = std::make_unique<awb::stats>();
  std::fill(std::begin(s->r), std::end(s->r), uint16_t{20000});
  std::fill(std::begin(s->g), std::end(s->g), uint16_t{30000});
  std::fill(std::begin(s->b), std::end(s->b), uint16_t{25000});
  std::fill(std::begin(s->noSat), std::end(s->noSat), uint16_t{65535});
  return s;
}

TEST(AWBWrapper, FreshWrapperReportsTheDefaults) {
  AWBWrapper w;
  EXPECT_EQ(w.scaleR(), 256);
  EXPECT_EQ(w.scaleB(), 256);
  EXPECT_EQ(w.scaleR_D50tuning(), 519);
  EXPECT_EQ(w.scaleB_D50tuning(), 422);
  EXPECT_EQ(w.colorTemperature(), 5000);
  // The engine's own scale is 0 until a run has written it, unlike scaleR, which starts at 256.
  EXPECT_EQ(w.scaleR_resultsAWB(), 0);
  const int16_t identity[9] = {512, 0, 0, 0, 512, 0, 0, 0, 512};
  EXPECT_EQ(std::memcmp(w.colorMatrix(), identity, sizeof(identity)), 0);
  EXPECT_EQ(w.callRate(), 3);
  EXPECT_TRUE(w.usePRM());
  EXPECT_FALSE(w.disable());
}

// The gains average to 0x300, which reads as 3 after dropping 8 fractional bits, and the exposures
// to 2000.5, truncated to 2000. The last argument marks the first render; while it is false the
// lux level stays at 0.
TEST(AWBWrapper, UpdateAveragesTheLensesAndSeedsTheLuxOnTheFirstRender) {
  AWBWrapper w;
  w.updateAWBParamsWithFrontParams(iqtest::lensRecord(0x200, 1000), iqtest::lensRecord(0x400, 3001), 140, 90, false);
  EXPECT_EQ(w.gain(), 3u);
  EXPECT_EQ(w.exposureTime(), 2000u);
  EXPECT_EQ(w.deltaColorTemp(), 140);
  EXPECT_EQ(w.tint(), 90);
  EXPECT_EQ(w.wrapperContext()->temporal.luxLevel, 0u);
  EXPECT_EQ(w.nbCurrentFrame(), 0u);

  w.updateAWBParamsWithFrontParams(iqtest::lensRecord(0x10000, 2000000), iqtest::lensRecord(0x10000, 2000000), 128, 128,
                                   true);
  const uint32_t expected =
      AWB_ComputeLuxLevel(2000000 >> 8, 0x100, 2007, QMRCC_AWB_getDefaultLiveParams()->usLuxValues);
  EXPECT_EQ(w.wrapperContext()->temporal.luxLevel, expected);
  EXPECT_GT(expected, 0u);

  // The sum needs more than 32 bits: wrapped, it would be 0xFFFFFFFE and the average 0x7FFFFFFF.
  w.updateAWBParamsWithFrontParams(iqtest::lensRecord(0xFFFFFFFF, 0xFFFFFFFF),
                                   iqtest::lensRecord(0xFFFFFFFF, 0xFFFFFFFF), 128, 128, false);
  EXPECT_EQ(w.exposureTime(), 0xFFFFFFFFu) << "the average does not wrap";
}

TEST(AWBWrapper, ExecuteFillsTheResultsAndResetKeepsTheEngineScales) {
  AWBWrapper w;
  w.updateAWBParamsWithFrontParams(iqtest::lensRecord(0x10000, 2000000), iqtest::lensRecord(0x10000, 2000000), 128, 128,
                                   true);
  const auto s = neutralStats();
  ASSERT_EQ(w.executeAWBWithStats(s.get(), 30, 45), 0);
  EXPECT_NE(w.scaleR_resultsAWB(), 0);
  EXPECT_EQ(w.scaleR_resultsAWB(), w.wrapperContext()->temporal.results.usWBScales[0]);
  // Kept aside because reset restores the scales and marks the next call as the first one, but
  // must leave this result alone.
  const uint16_t engineR = w.scaleR_resultsAWB();
  w.reset();
  EXPECT_EQ(w.scaleR(), 256);
  EXPECT_EQ(w.scaleR_resultsAWB(), engineR);
  EXPECT_EQ(w.wrapperContext()->isFirstCall, 1);
}

// Params are copied both ways, so changing p after setParams does not reach the wrapper. The
// context is compared byte by byte after a run, when it holds more than its defaults.
TEST(AWBWrapper, ParamsAndContextCopyInAndOut) {
  AWBWrapper a;
  awb::params p = a.params();
  p.jsonPath = "/tmp/dumps/";
  p.scaleR_D50tuning = 500;
  a.setParams(p);
  p.jsonPath = "changed";
  EXPECT_EQ(a.params().jsonPath, "/tmp/dumps/");
  EXPECT_EQ(a.scaleR_D50tuning(), 500);

  const auto s = neutralStats();
  a.executeAWBWithStats(s.get(), 30, 45);
  AWBWrapper b;
  b.setContext(a.context());
  EXPECT_EQ(std::memcmp(b.wrapperContext(), a.wrapperContext(), sizeof(QMRCC_AWB_Context)), 0);
}

}  // namespace
