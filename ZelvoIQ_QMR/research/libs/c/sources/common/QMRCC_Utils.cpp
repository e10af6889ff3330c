/*
 * Computes a table-driven CRC-32 and resets or copies region-of-interest records. The table is
 * built at compile time, so the checksum needs one lookup per byte.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Utils.h"

#include <array>
#include <cstring>

namespace qmrcc {
namespace {

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t crc32(const uint8_t* data, size_t length) {
  uint32_t c = kCrcStart;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace qmrcc

int QMRCC_ROI_SetDefault(QMRCC_ROI* roi) {
  // Clears 15 of the 16 bytes, so the last field, reserved, keeps its value.
  std::memset(roi, 0, 15);
  return 0;
}

void QMRCC_ROI_CopyArray(QMRCC_ROI* dst, const QMRCC_ROI* src) {
  // Copies 96 bytes, six whole records; the arrays must not overlap.
  std::memcpy(dst, src, 24 * sizeof(uint32_t));
}
