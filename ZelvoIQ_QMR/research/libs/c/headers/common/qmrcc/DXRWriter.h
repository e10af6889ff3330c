#pragma once
// The DXR raw-image dump used for debugging: a 64-byte header, then the samples plane by plane,
// row by row, little-endian. Written synchronously by the calling thread.

#include <cstdint>
#include <string>
#include <type_traits>

namespace qmrcc {

// Sample type codes of the header.
inline constexpr uint32_t kDXRSampleUInt16 = 4;
inline constexpr uint32_t kDXRSampleFloat = 17;

// Writes the header and `count` samples of `sampleSize` bytes; reports an unopenable file on stdout.
void writeDXR(const void* samples, size_t sampleSize, uint32_t sampleType, const std::string& name, uint16_t rows,
              uint16_t cols, uint16_t planes);

template <typename T>
void write(const T* samples, const std::string& name, uint16_t rows, uint16_t cols, uint16_t planes) {
  static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, float>, "DXR dumps hold uint16 or float samples");
  writeDXR(samples, sizeof(T), std::is_same_v<T, float> ? kDXRSampleFloat : kDXRSampleUInt16, name, rows, cols,
           planes);
}

}  // namespace qmrcc
