/*
 * Checks how the wrapper maps its curve numbers to the tuned tables.
 */
#include <gtest/gtest.h>

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneCurveWrapper.h"

namespace {

// Wrapper numbers start at 1, so number n is tuned curve n - 1 and 0 stays free for no curve. The
// size is 1024 even when the pointer is null, so callers must test the pointer.
TEST(ToneCurveWrapper, NumbersOneToNineGiveTheCurvesAndOthersNull) {
  for (uint64_t n : {0u, 10u, 1000u}) {
    const ToneCurveData d = ToneCurveWrapper::getToneCurveDataWith(n);
    EXPECT_EQ(d.toneCurve, nullptr) << n;
    EXPECT_EQ(d.size, 1024);
  }
  EXPECT_EQ(ToneCurveWrapper::getToneCurveDataWith(7).toneCurve, tunedTCs::getPointer(tunedTCs::TC_full_direct));
  EXPECT_EQ(ToneCurveWrapper::getToneCurveDataWith(1).toneCurve, tunedTCs::getPointer(tunedTCs::flat_direct));
  const ToneCurveData flat = ToneCurveWrapper::getToneCurveDataWith(9);
  EXPECT_EQ(flat.toneCurve[0], 4096);
  EXPECT_EQ(flat.toneCurve[1023], 4096);
}

}  // namespace
