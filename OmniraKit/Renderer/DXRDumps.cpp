/*
 * Writes images and white-balance statistics to disk as planar samples, with or without a DXR
 * header, and reads bare statistics back. The writers other than the YUV one end in writeSamples,
 * which expects samples already in plane order; interleaved input is first rearranged in memory,
 * and statistics are first cut to the requested grid. Samples go out in the machine's own byte
 * order, while the header numbers have a fixed one. No state is kept between calls.
 */
#include "OmniraKit/Renderer/DXRDumps.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// The window capacity comes from the record's r array, so the grid check follows the library's
// type if its size changes.
constexpr size_t kWindows = std::size(awb::stats{}.r);

void putU32(std::array<uint8_t, kDXRHeaderLength>& header, size_t offset, uint32_t v) {
  // Lowest byte first on any machine: a width of 320 (0x140) is stored as 40 01 00 00 in
  // hexadecimal.
  for (size_t i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::FILE* openForWriting(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) std::fputs("Write: Could not open file for writing. Abort.\n", stdout);
  return file;
}

void close(std::FILE* file) {
  std::fflush(file);
  std::fclose(file);
}

// Planes of height rows of width samples of `sampleSize` bytes, with the DXR header when
// `sampleType` is not 0.
void writeSamples(const void* samples, size_t sampleSize, uint32_t sampleType, const char* path, uint16_t height,
                  uint16_t width, uint16_t planes) {
  if (!samples || !path) return;
  std::FILE* file = openForWriting(path);
  if (!file) return;
  // Type 0 doubles as the mark for a bare file, so it can't serve as a real sample type here.
  if (sampleType != 0) {
    std::array<uint8_t, kDXRHeaderLength> header{};
    header[0] = 'D';
    header[1] = 'X';
    header[2] = 'R';
    header[3] = ' ';
    putU32(header, 20, width);
    putU32(header, 24, height);
    putU32(header, 28, 8);
    putU32(header, 32, sampleType);
    putU32(header, 36, planes);
    std::fwrite(header.data(), 1, header.size(), file);
  }
  // Plane after plane and row after row is the samples' own order.
  const size_t count = size_t{planes} * height * width;
  // The count is multiplied as size_t, so three 16-bit sizes don't overflow a 64-bit product. With
  // a zero size the file is still created, holding the header alone or nothing.
  if (count != 0) std::fwrite(samples, sampleSize, count, file);
  close(file);
}

// The four statistics planes cut to width × height windows each; none for an empty grid or one
// larger than the record, which would be read past its end.
std::vector<uint16_t> statsPlanes(const awb::stats& stats, uint16_t width, uint16_t height) {
  const size_t n = size_t{width} * height;
  // The total is compared, not each side: 45 × 30 = 1350 windows pass and 46 × 30 = 1380 do not.
  if (n > kWindows) return {};
  std::vector<uint16_t> planar(4 * n);
  const uint16_t* arrays[4] = {stats.r, stats.g, stats.b, stats.noSat};
  // Takes the first n entries of each plane, so the windows must be stored as packed rows of the
  // given width.
  for (size_t k = 0; k < 4; ++k) std::copy_n(arrays[k], n, planar.begin() + k * n);
  return planar;
}

// Channel k of an interleaved image into plane k.
template <typename T>
std::vector<T> planarFromInterleaved(const T* interleaved, uint16_t width, uint16_t height, uint16_t channels) {
  const size_t n = size_t{width} * height;
  std::vector<T> planar(n * channels);
  // With 4 pixels of 3 channels, channel 2 of pixel 1 moves from index 3 · 1 + 2 = 5 to index 2 ·
  // 4 + 1 = 9.
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < channels; ++k) planar[k * n + i] = interleaved[channels * i + k];
  return planar;
}

void writeStats(const awb::stats* stats, uint16_t width, uint16_t height, const char* path, uint32_t sampleType) {
  if (!stats || !path) return;
  const std::vector<uint16_t> planar = statsPlanes(*stats, width, height);
  // An empty result means a zero side or too large a grid; leaving before the file is opened keeps
  // an existing file at that path intact.
  if (planar.empty()) return;
  writeSamples(planar.data(), sizeof(uint16_t), sampleType, path, height, width, 4);
}

}  // namespace

extern "C" {

void writeFile_DXR(const uint16_t* samples, const char* path, uint16_t height, uint16_t width, uint16_t planes) {
  writeSamples(samples, sizeof(uint16_t), kDXRSample16Bit, path, height, width, planes);
}

void writeFile_DXR_8bit(const uint8_t* samples, const char* path, uint16_t height, uint16_t width, uint16_t planes) {
  writeSamples(samples, sizeof(uint8_t), kDXRSample8Bit, path, height, width, planes);
}

void writeFile(const uint16_t* samples, const char* path, uint16_t height, uint16_t width, uint16_t planes) {
  writeSamples(samples, sizeof(uint16_t), 0, path, height, width, planes);
}

void writeStats_16bit_DXR(const awb::stats* stats, uint16_t width, uint16_t height, const char* path) {
  writeStats(stats, width, height, path, kDXRSample16Bit);
}

void writeStats_16bit(const awb::stats* stats, uint16_t width, uint16_t height, const char* path) {
  writeStats(stats, width, height, path, 0);
}

void writeStats_16bit_DXR_Packed(const uint16_t* interleaved, uint16_t width, uint16_t height, const char* path) {
  // The pointers are tested before the rearranging, which reads the image ahead of writeSamples'
  // own test.
  if (!interleaved || !path) return;
  const std::vector<uint16_t> planar = planarFromInterleaved(interleaved, width, height, 4);
  writeSamples(planar.data(), sizeof(uint16_t), kDXRSample16Bit, path, height, width, 4);
}

void writeBuffer_8bit_DXR_Packed(const uint8_t* image, uint16_t width, uint16_t height, uint16_t channels,
                                 const char* path) {
  if (!image || !path) return;
  const std::vector<uint8_t> planar = planarFromInterleaved(image, width, height, channels);
  writeSamples(planar.data(), sizeof(uint8_t), kDXRSample8Bit, path, height, width, channels);
}

void writeFile_YUV(const uint8_t* luma, const uint8_t* chroma, const char* path, uint16_t height, uint16_t width) {
  if (!path) return;
  std::FILE* file = openForWriting(path);
  if (!file) return;
  const size_t lumaBytes = size_t{height} * width;
  // Two chroma bytes for each full 2 × 2 block of luma: a 7 × 5 image has 4 · 3 = 12 of them, the
  // odd row and column having none.
  const size_t chromaBytes = size_t{static_cast<uint16_t>(height & ~1u)} * (width / 2u);
  if (luma && lumaBytes != 0) std::fwrite(luma, 1, lumaBytes, file);
  if (chroma && chromaBytes != 0) std::fwrite(chroma, 1, chromaBytes, file);
  close(file);
}

void readStats(const char* path, awb::stats* stats) {
  if (!path || !stats) return;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return;
  // Same plane order as statsPlanes. Reading starts at the first byte, so the file must be a bare
  // one, such as writeStats_16bit makes for a full grid; a smaller grid's planes would not line up
  // with the record's.
  for (uint16_t* plane : {stats->r, stats->g, stats->b, stats->noSat}) {
    // A short plane keeps the bytes that did arrive, and the planes after it keep their former
    // values.
    if (std::fread(plane, 1, sizeof(stats->r), file) != sizeof(stats->r)) break;
  }
  std::fclose(file);
}

}  // extern "C"
