#pragma once
// Debug dumps of the image-quality data: images and white-balance statistics written to disk as
// DXR files (a 64-byte header, then the planes, rows and samples in memory order, no padding) or
// as the bare samples, and statistics read back. For C clients; nothing in the SDK calls them.
// Synchronous on the caller's thread. A file that cannot be created prints one line on the
// standard output and nothing is written; no call returns a status.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

// The header's sample types.
inline constexpr uint32_t kDXRSample16Bit = 4;
inline constexpr uint32_t kDXRSample8Bit = 2;
inline constexpr uint32_t kDXRHeaderLength = 64;

// A missing sample pointer or path makes each of these do nothing.
extern "C" {
void writeFile_DXR(const uint16_t* samples, const char* path, uint16_t height, uint16_t width, uint16_t planes);
void writeFile_DXR_8bit(const uint8_t* samples, const char* path, uint16_t height, uint16_t width, uint16_t planes);
// The samples of a 16-bit DXR file without the header.
void writeFile(const uint16_t* samples, const char* path, uint16_t height, uint16_t width, uint16_t planes);
// The four planes of the statistics, each cut to width × height windows. A grid larger than the
// record's 1350 windows writes nothing.
void writeStats_16bit_DXR(const awb::stats* stats, uint16_t width, uint16_t height, const char* path);
void writeStats_16bit(const awb::stats* stats, uint16_t width, uint16_t height, const char* path);
// From height rows of width windows of R, G, B, isNotSat interleaved (the GPU's thumbnail).
void writeStats_16bit_DXR_Packed(const uint16_t* interleaved, uint16_t width, uint16_t height, const char* path);
// An interleaved 8-bit image, one plane per channel.
void writeBuffer_8bit_DXR_Packed(const uint8_t* image, uint16_t width, uint16_t height, uint16_t channels,
                                 const char* path);
// The luma plane (height rows of width bytes), then (height rounded down to even) × (width / 2)
// chroma bytes.
void writeFile_YUV(const uint8_t* luma, const uint8_t* chroma, const char* path, uint16_t height, uint16_t width);
// The four 2700-byte planes of a statistics file. A missing file changes nothing; a short one
// fills the record as far as it goes.
void readStats(const char* path, awb::stats* stats);
}
