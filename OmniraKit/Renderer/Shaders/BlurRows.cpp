#include "OmniraKit/Renderer/Shaders/BlurRows.h"

#include "OmniraKit/Renderer/Shaders/ShaderClones.h"

namespace zv_shaders {

ZV_SHADER_CLONES
void blurColumn3(const uint8_t* __restrict r0, const uint8_t* __restrict r1, const uint8_t* __restrict r2, size_t n,
                 uint16_t* __restrict sum) {
  for (size_t i = 0; i < n; ++i) sum[i] = static_cast<uint16_t>(r0[i] + 2 * r1[i] + r2[i]);
}

ZV_SHADER_CLONES
void blurColumn5(const uint8_t* __restrict r0, const uint8_t* __restrict r1, const uint8_t* __restrict r2,
                 const uint8_t* __restrict r3, const uint8_t* __restrict r4, size_t n, uint16_t* __restrict sum) {
  for (size_t i = 0; i < n; ++i)
    sum[i] = static_cast<uint16_t>(r0[i] + r4[i] + 4 * (r1[i] + r3[i]) + 6 * r2[i]);
}

// Column sums are at most 4 · 255 (3 taps) and 16 · 255 (5 taps), so even the 5-tap row sum
// (at most 65280) and its rounding fit in 16 bits: twice the lanes of 32-bit sums.
ZV_SHADER_CLONES
void blurRow3(const uint16_t* __restrict sum, size_t n, size_t channels, uint8_t* __restrict out) {
  for (size_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint16_t>(sum[i - channels] + 2 * sum[i] + sum[i + channels] + 8);
    out[i] = static_cast<uint8_t>(v >> 4);
  }
}

ZV_SHADER_CLONES
void blurRow5(const uint16_t* __restrict sum, size_t n, size_t channels, uint8_t* __restrict out) {
  for (size_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint16_t>(sum[i - 2 * channels] + sum[i + 2 * channels] +
                                         4 * (sum[i - channels] + sum[i + channels]) + 6 * sum[i] + 128);
    out[i] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace zv_shaders
