/*
 * Dumps an image to disk as a 64-byte header followed by the samples exactly as they lie in
 * memory. Numeric header fields are written byte by byte, low byte first, so they read the same
 * whatever the host's byte order.
 */
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/DXRWriter.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace qmrcc {
namespace {

void putU32(std::array<char, 64>& header, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

void writeDXR(const void* samples, size_t sampleSize, uint32_t sampleType, const std::string& name, uint16_t rows,
              uint16_t cols, uint16_t planes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::fputs("Write: Could not open file for writing. Abort.\n", stdout);
    return;
  }
  // Zero-filled, so header bytes that no line below sets are written as zero.
  std::array<char, 64> header{};
  header[0] = 'D';
  header[1] = 'X';
  header[2] = 'R';
  header[3] = ' ';
  putU32(header, 20, cols);
  putU32(header, 24, rows);
  putU32(header, 28, 16);
  putU32(header, 32, sampleType);
  putU32(header, 36, planes);
  file.write(header.data(), header.size());
  // Widened before multiplying, so large images are counted in size_t; the caller's buffer must
  // hold this many samples.
  const size_t count = static_cast<size_t>(rows) * cols * planes;
  file.write(static_cast<const char*>(samples), static_cast<std::streamsize>(count * sampleSize));
}

}  // namespace qmrcc
