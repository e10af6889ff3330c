/*
 * Checks that the wrapper turns an illuminant number into its own writable copy of the tuned
 * table.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedLuts.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/Lut3dWrapper.h"

namespace {

// Number 5 has no table of its own and gets the D50 one, temperature included.
TEST(Lut3dWrapper, IlluminantNumbersPickTheirLut) {
  struct Case {
    uint64_t number;
    uint16_t temperature;
    int illuminant;
  };
  for (const Case& c : {Case{0, 2800, 0}, Case{1, 5000, 1}, Case{5, 5000, 1}, Case{2, 7800, 2}}) {
    const Lut3dWrapper w(c.number);
    EXPECT_EQ(w.temperature(), c.temperature) << c.number;
    EXPECT_EQ(w.lutSize(), 33);
    ASSERT_EQ(w.numElements(), 107811u);
    const uint16_t* tuned = tunedLuts::getPointer(c.illuminant);
    EXPECT_TRUE(std::equal(tuned, tuned + 107811, w.lutData())) << c.number;
  }
}

// The 42 is written to the wrapper's copy, and a second setup must overwrite it with the first
// value of the new table.
TEST(Lut3dWrapper, SetupAgainReplacesTheCopy) {
  Lut3dWrapper w(0);
  w.lutData()[0] = 42;
  w.setupLut3d(1);
  EXPECT_EQ(w.temperature(), 5000);
  EXPECT_EQ(w.lutData()[0], tunedLuts::getPointer(1)[0]);
}

}  // namespace
