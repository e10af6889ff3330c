#pragma once
// The row passes of the renderer's separable Gaussian blurs over 8-bit texels (any number of
// channels, interleaved): a vertical pass of 3 or 5 rows into a 16-bit row, then a horizontal
// pass of the same taps back to 8 bits, rounded. Binomial weights: 1 2 1 / 4 and 1 4 6 4 1 / 16.
// The horizontal pass reads two texels of margin either side, which the caller fills by
// repeating the edge texel. Any thread.

#include <cstddef>
#include <cstdint>

namespace zv_shaders {

// sum[i] = r0 + 2 r1 + r2 (3 taps) or r0 + 4 r1 + 6 r2 + 4 r3 + r4 (5 taps) over n bytes.
void blurColumn3(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, size_t n, uint16_t* sum);
void blurColumn5(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, const uint8_t* r4,
                 size_t n, uint16_t* sum);
// The sums of two successive rows at once, from their four (3 taps) or six (5 taps) rows: each
// row is read once.
void blurColumn3Pair(const uint8_t* const rows[4], size_t n, uint16_t* first, uint16_t* second);
void blurColumn5Pair(const uint8_t* const rows[6], size_t n, uint16_t* first, uint16_t* second);
// out[i] over n bytes from sum, whose element i − k·channels lies k texels to the left.
void blurRow3(const uint16_t* sum, size_t n, size_t channels, uint8_t* out);
void blurRow5(const uint16_t* sum, size_t n, size_t channels, uint8_t* out);

}  // namespace zv_shaders
