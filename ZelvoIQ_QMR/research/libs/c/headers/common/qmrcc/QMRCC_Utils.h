#pragma once
// Small helpers of the core: a CRC-32 and region-of-interest records. Plain functions.

#include <cstddef>
#include <cstdint>

namespace qmrcc {

// Standard reflected CRC-32 (polynomial 0xEDB88320), register started from all ones and
// complemented at the end, as zlib's.
uint32_t crc32(const uint8_t* data, size_t length);

}  // namespace qmrcc

// A region of interest on a statistics thumbnail. Only the first 15 bytes carry meaning.
struct QMRCC_ROI {
  uint16_t xStart;
  uint16_t yStart;
  uint16_t width;
  uint16_t height;
  uint32_t weight;
  uint8_t enabled;
  uint8_t type;
  uint8_t priority;
  uint8_t reserved;
};
static_assert(sizeof(QMRCC_ROI) == 16);

// A set of regions: 24 words, six records.
inline constexpr int QMRCC_ROI_ARRAY_SIZE = 6;

int QMRCC_ROI_SetDefault(QMRCC_ROI* roi);
void QMRCC_ROI_CopyArray(QMRCC_ROI* dst, const QMRCC_ROI* src);
