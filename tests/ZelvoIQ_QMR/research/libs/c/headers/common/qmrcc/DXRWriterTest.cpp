/*
 * Writes small arrays with qmrcc::write into a temporary directory and reads the raw bytes back,
 * so that the layout is checked without a matching reader. The layout is a 64-byte header of
 * 32-bit fields followed directly by the samples. A failure to open the file shows only as text on
 * standard output.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/DXRWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZelvoIQ_QMR/support/TempDir.h"

namespace {

using iqtest::readU32;

TEST(DXRWriter, HeaderFieldsSitAtTheirOffsetsAndSamplesFollow) {
  iqtest::TempDir dir;
  // 4050 samples of 2 bytes make the 8100 bytes after the header, and each sample holds its own
  // index.
  std::vector<uint16_t> samples(3 * 30 * 45);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i);
  qmrcc::write(samples.data(), dir.prefix() + "stats.dxr", 30, 45, 3);

  const std::vector<uint8_t> bytes = iqtest::readFile(dir.file("stats.dxr"));
  ASSERT_EQ(bytes.size(), 64u + 8100u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DXR ");
  for (size_t i = 4; i < 20; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // The fourth argument, 45, comes before the third, 30, in the header.
  EXPECT_EQ(readU32(bytes, 20), 45u);
  EXPECT_EQ(readU32(bytes, 24), 30u);
  EXPECT_EQ(readU32(bytes, 28), 16u);
  EXPECT_EQ(readU32(bytes, 32), 4u);
  EXPECT_EQ(readU32(bytes, 36), 3u);
  EXPECT_EQ(readU32(bytes, 40), 0u);
  for (size_t i = 44; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // Sample 1000 is 0x03E8, stored low byte first as E8 03.
  EXPECT_EQ(bytes[64 + 2 * 1000], 1000 & 0xFF);
  EXPECT_EQ(bytes[64 + 2 * 1000 + 1], 1000 >> 8);
}

TEST(DXRWriter, FloatSamplesHaveTheirTypeCode) {
  iqtest::TempDir dir;
  const float samples[2] = {1.5f, -2.0f};
  qmrcc::write(samples, dir.prefix() + "f.dxr", 1, 2, 1);
  const std::vector<uint8_t> bytes = iqtest::readFile(dir.file("f.dxr"));
  ASSERT_EQ(bytes.size(), 64u + 8u);
  // The code follows from the element type: 17 for float, against 4 for uint16_t above.
  EXPECT_EQ(readU32(bytes, 32), 17u);
  float back[2];
  std::memcpy(back, bytes.data() + 64, sizeof(back));
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[1], -2.0f);
}

TEST(DXRWriter, UnopenableFileIsReportedAndNothingIsWritten) {
  const uint16_t sample = 1;
  testing::internal::CaptureStdout();
  qmrcc::write(&sample, "/nonexistent-dir/x.dxr", 1, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Write: Could not open file for writing. Abort.\n");
}

}  // namespace
