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

// Column sums are at most 4 · 255 (3 taps) and 16 · 255 (5 taps), so 32-bit row sums cannot overflow.
ZV_SHADER_CLONES
void blurRow3(const uint16_t* __restrict sum, size_t n, size_t channels, uint8_t* __restrict out) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = sum[i - channels] + 2u * sum[i] + sum[i + channels];
    out[i] = static_cast<uint8_t>((v + 8) >> 4);
  }
}

ZV_SHADER_CLONES
void blurRow5(const uint16_t* __restrict sum, size_t n, size_t channels, uint8_t* __restrict out) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = sum[i - 2 * channels] + sum[i + 2 * channels] + 4u * (sum[i - channels] + sum[i + channels]) +
                       6u * sum[i];
    out[i] = static_cast<uint8_t>((v + 128) >> 8);
  }
}

}  // namespace zv_shaders
