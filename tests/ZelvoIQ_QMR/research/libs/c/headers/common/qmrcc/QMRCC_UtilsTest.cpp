/*
 * Compares qmrcc::crc32 with the published check value and with zlib, then checks how many bytes
 * the region helpers touch by filling the memory with a known pattern first.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Utils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

TEST(QMRCCUtils, Crc32MatchesTheStandardCheckValueAndZlib) {
  const char* check = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(check);
  EXPECT_EQ(qmrcc::crc32(bytes, 9), 0xCBF43926u);
  // No bytes give 0, which is also zlib's starting value.
  EXPECT_EQ(qmrcc::crc32(bytes, 0), 0u);

  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  EXPECT_EQ(qmrcc::crc32(data.data(), data.size()), ::crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

TEST(QMRCCUtils, RegionHelpersClearAndCopy) {
  QMRCC_ROI roi;
  // The pattern shows how far the clearing goes: bytes 0 to 14 become 0 and byte 15 keeps 0xAB.
  std::memset(&roi, 0xAB, sizeof(roi));
  EXPECT_EQ(QMRCC_ROI_SetDefault(&roi), 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&roi);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[15], 0xAB);

  QMRCC_ROI src[QMRCC_ROI_ARRAY_SIZE], dst[QMRCC_ROI_ARRAY_SIZE];
  std::memset(src, 0x5A, sizeof(src));
  std::memset(dst, 0, sizeof(dst));
  QMRCC_ROI_CopyArray(dst, src);
  // The copy must bring over at least 24 words, or 96 bytes.
  EXPECT_EQ(std::memcmp(dst, src, 24 * sizeof(uint32_t)), 0);
}

}  // namespace
