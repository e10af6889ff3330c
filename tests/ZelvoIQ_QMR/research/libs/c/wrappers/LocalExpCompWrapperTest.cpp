/*
 * Checks the wrapper that evens out exposure between the two lenses. Construction takes the image
 * centre, the update reads both lens records, and the compute step derives a correction that can
 * be exported as a 20-byte record; the calls are made in that order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ZelvoIQ_QMR/research/libs/c/wrappers/LocalExpCompWrapper.h"
#include "ZelvoIQ_QMR/support/ImageFixtures.h"

namespace {

TEST(LocalExpCompWrapper, InitWritesTheTruncatedCentreIntoTheRecord) {
  vrqpreInputParams front = iqtest::lensRecord(100, 100);
  LocalExpCompWrapper w(&front, 960.7f, 480.2f);
  EXPECT_EQ(front.centerX, 960u);
  EXPECT_EQ(front.centerY, 480u);
  EXPECT_EQ(w.params().imageCircle.centerX, 960);
  EXPECT_EQ(w.params().strategy, 3);
  EXPECT_EQ(LocalExpCompWrapper::sizeOfResults(), 20u);
}

// Equal lenses after the repair need no correction, hence the neutral 1024 and a slope of 1. The
// zero centre falls back to half of 1920, and the radius is 960 as well.
TEST(LocalExpCompWrapper, ZeroMetadataIsRepairedBeforeComputing) {
  vrqpreInputParams front = iqtest::lensRecord(0, 0), back = iqtest::lensRecord(0, 0);
  LocalExpCompWrapper w(&front, 0, 0);
  w.updateLECInputParamsWithCurrentParams(&front, &back);
  w.computeLECParamsWithHeight(1920, 1920);
  EXPECT_EQ(w.correctionMin(), 1024u);
  EXPECT_EQ(w.expCurveSlope(), 1);
  EXPECT_EQ(w.imageCircleCenterX(), 960);
  EXPECT_EQ(w.r(), 960);
}

// With equal gains, exposures of 10 and 40 put the lenses 4:1 apart, which forces a real slope.
// The offsets fix the layout for readers of the raw bytes: the low threshold takes 2 bytes at 4
// and the slope 4 bytes at 8. A buffer one byte short is refused.
TEST(LocalExpCompWrapper, TheBufferGetsTheTwentyByteRecord) {
  vrqpreInputParams front = iqtest::lensRecord(65535 * 2, 65535 * 10), back = iqtest::lensRecord(65535 * 2, 65535 * 40);
  LocalExpCompWrapper w(&front, 900, 950);
  w.updateLECInputParamsWithCurrentParams(&front, &back);
  w.computeLECParamsWithHeight(1920, 1920);
  std::array<uint8_t, 20> buffer{};
  ASSERT_TRUE(w.fillBufferWithResults(buffer));
  const lec::results r = w.result();
  EXPECT_EQ(std::memcmp(buffer.data(), &r, 20), 0);
  uint16_t low;
  std::memcpy(&low, buffer.data() + 4, 2);
  EXPECT_EQ(low, w.localExpThreshLow());
  int32_t slope;
  std::memcpy(&slope, buffer.data() + 8, 4);
  EXPECT_EQ(slope, w.expCurveSlope());
  EXPECT_GT(slope, 1) << "the darker lens is brightened towards its edge";
  std::array<uint8_t, 19> small{};
  EXPECT_FALSE(w.fillBufferWithResults(small));
}

// The short record holds four 32-bit fields, from gain to centerY. The 11 in reserved lies beyond
// them and is lost, so the zero-initialised target keeps its 0.
TEST(LocalExpCompWrapper, RecordsCopyTheirFirstSixteenBytes) {
  vrqpreInputParams full = iqtest::lensRecord(7, 8);
  full.centerX = 9;
  full.centerY = 10;
  full.reserved[0] = 11;
  vrqpre::inputParams shortRecord{};
  copyFromVrqPreInputParams(full, shortRecord);
  EXPECT_EQ(shortRecord.centerY, 10u);
  vrqpreInputParams back{};
  copyToVrqPreInputParams(shortRecord, back);
  EXPECT_EQ(back.gain, 7u);
  EXPECT_EQ(back.reserved[0], 0u);
}

}  // namespace
