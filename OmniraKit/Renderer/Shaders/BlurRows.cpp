/*
 * Splits a small binomial blur into a column step and a row step, with weights 1 2 1 or 1 4 6 4 1
 * each way. The column functions add source rows into unscaled 16-bit sums; the row functions then
 * combine neighbouring sums and do the only rounding, so no precision is lost between the steps.
 * The Pair forms produce two adjacent output rows in one sweep. The 3-tap and 5-tap steps must not
 * be mixed, since each row step divides by its own total weight.
 */
#include "OmniraKit/Renderer/Shaders/BlurRows.h"

#include "OmniraKit/Renderer/Shaders/ShaderClones.h"

namespace zv_shaders {

// The sum stays scaled by 4: rows 10, 20 and 30 give 10 + 40 + 30 = 80. The restrict qualifiers
// require that sum does not overlap the source rows.
ZV_SHADER_CLONES
void blurColumn3(const uint8_t* __restrict r0, const uint8_t* __restrict r1, const uint8_t* __restrict r2, size_t n,
                 uint16_t* __restrict sum) {
  for (size_t i = 0; i < n; ++i) sum[i] = static_cast<uint16_t>(r0[i] + 2 * r1[i] + r2[i]);
}

ZV_SHADER_CLONES
void blurColumn5(const uint8_t* __restrict r0, const uint8_t* __restrict r1, const uint8_t* __restrict r2,
                 const uint8_t* __restrict r3, const uint8_t* __restrict r4, size_t n, uint16_t* __restrict sum) {
  // The weights add up to 16, so a flat value of 10 gives 160.
  for (size_t i = 0; i < n; ++i)
    sum[i] = static_cast<uint16_t>(r0[i] + r4[i] + 4 * (r1[i] + r3[i]) + 6 * r2[i]);
}

ZV_SHADER_CLONES
void blurColumn3Pair(const uint8_t* const rows[4], size_t n, uint16_t* __restrict first, uint16_t* __restrict second) {
  const uint8_t* __restrict r0 = rows[0];
  const uint8_t* __restrict r1 = rows[1];
  const uint8_t* __restrict r2 = rows[2];
  const uint8_t* __restrict r3 = rows[3];
  // Expands to a + 2b + c for the first row and b + 2c + d for the second, matching blurColumn3 on
  // rows 0–2 and 1–3.
  for (size_t i = 0; i < n; ++i) {
    const uint16_t a = r0[i], b = r1[i], c = r2[i], d = r3[i];
    const auto inner = static_cast<uint16_t>(b + c);  // shared by both rows
    first[i] = static_cast<uint16_t>(a + inner + b);
    second[i] = static_cast<uint16_t>(d + inner + c);
  }
}

ZV_SHADER_CLONES
void blurColumn5Pair(const uint8_t* const rows[6], size_t n, uint16_t* __restrict first, uint16_t* __restrict second) {
  const uint8_t* __restrict r0 = rows[0];
  const uint8_t* __restrict r1 = rows[1];
  const uint8_t* __restrict r2 = rows[2];
  const uint8_t* __restrict r3 = rows[3];
  const uint8_t* __restrict r4 = rows[4];
  const uint8_t* __restrict r5 = rows[5];
  for (size_t i = 0; i < n; ++i) {
    const uint16_t a = r0[i], b = r1[i], c = r2[i], d = r3[i], e = r4[i], f = r5[i];
    // Holds the 4c and 4d that both rows need; adding 2c or 2d below lifts the centre row's weight
    // to 6.
    const auto inner = static_cast<uint16_t>(4 * (c + d));  // shared by both rows
    first[i] = static_cast<uint16_t>(a + e + inner + 4 * b + 2 * c);
    second[i] = static_cast<uint16_t>(b + f + inner + 4 * e + 2 * d);
  }
}

// Column sums are at most 4 · 255 (3 taps) and 16 · 255 (5 taps), so even the 5-tap row sum
// (at most 65280) and its rounding fit in 16 bits: twice the lanes of 32-bit sums.
ZV_SHADER_CLONES
void blurRow3(const uint16_t* __restrict sum, size_t n, size_t channels, uint8_t* __restrict out) {
  // n counts channel values, not pixels, and neighbours lie channels entries apart. The caller
  // must provide channels valid sums before sum[0] and after sum[n - 1], since edges get no
  // special handling.
  for (size_t i = 0; i < n; ++i) {
    // Adding 8 rounds the division by 16 to nearest: a flat 10 arrives as 40, giving 160 + 8 =
    // 168, and 168 >> 4 is 10.
    const auto v = static_cast<uint16_t>(sum[i - channels] + 2 * sum[i] + sum[i + channels] + 8);
    out[i] = static_cast<uint8_t>(v >> 4);
  }
}

ZV_SHADER_CLONES
void blurRow5(const uint16_t* __restrict sum, size_t n, size_t channels, uint8_t* __restrict out) {
  for (size_t i = 0; i < n; ++i) {
    // Reaches two pixels each way, so 2 · channels sums must be readable on both sides. At full
    // white the total is 65280 + 128 = 65408, still within 16 bits, and the shift by 8 returns
    // 255.
    const auto v = static_cast<uint16_t>(sum[i - 2 * channels] + sum[i + 2 * channels] +
                                         4 * (sum[i - channels] + sum[i + channels]) + 6 * sum[i] + 128);
    out[i] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace zv_shaders
