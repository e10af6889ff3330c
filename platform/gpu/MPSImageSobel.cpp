/*
 * Edge filter for 8-bit four-channel images: each colour channel becomes the length of its
 * horizontal and vertical gradient, rounded and held at 255, and alpha becomes 255. The
 * constructor wraps filterRows in a compute kernel and builds its pipeline; encodeToCommandBuffer
 * binds the source at 0 and the destination at 1, where the kernel reads them. Within a row, the
 * inner columns go through vector loops where the processor has them and a plain loop for the
 * rest, while the two edge columns are done apart because a neighbour is missing.
 */
#include "platform/gpu/MPSImageSobel.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/Function.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform::gpu {

namespace {

// Either channel order will do: the three colours are treated alike and alpha is byte 3 in both.
bool isColour8(const Texture* t) {
  return t && (t->pixelFormat() == PixelFormat::RGBA8Unorm || t->pixelFormat() == PixelFormat::BGRA8Unorm);
}

// Each gradient lies within ±1020, so the sum of squares is at most 2,080,800, which a float holds
// exactly. Adding 0.5 before truncating rounds to nearest: 3 and 4 give 5.5, stored as 5. The
// limit comes before the cast because converting a float too large for a byte is undefined.
inline uint8_t magnitude(int gx, int gy) {
  const float m = std::sqrt(static_cast<float>(gx * gx + gy * gy)) + 0.5f;
  return static_cast<uint8_t>(std::min(m, 255.0f));
}

// One texel at column x, neighbours clamped to the row (the edge columns).
void edgeTexel(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t width, uint32_t x, uint8_t* out) {
  // Byte offsets of the left, centre and right texels. In an image one texel wide all three are 0,
  // so gx is 0.
  const size_t l = 4 * size_t(x == 0 ? 0 : x - 1), c = 4 * size_t(x), r = 4 * size_t(std::min(x + 1, width - 1));
  for (size_t ch = 0; ch < 3; ++ch) {
    // Right column minus left, the middle row counted twice. With 10 all down the left and 20 all
    // down the right, gx = 80 - 40 = 40, and gy is 0 if the rows are equal.
    const int gx = (r0[r + ch] + 2 * r1[r + ch] + r2[r + ch]) - (r0[l + ch] + 2 * r1[l + ch] + r2[l + ch]);
    const int gy = (r2[l + ch] + 2 * r2[c + ch] + r2[r + ch]) - (r0[l + ch] + 2 * r0[c + ch] + r0[r + ch]);
    out[c + ch] = magnitude(gx, gy);
  }
  out[c + 3] = 255;
}

// Inner columns of one row, plain: every byte at once (alpha too, overwritten by the caller).
void innerRowScalar(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, size_t begin, size_t end) {
  // i counts bytes, not texels, so i - 4 and i + 4 are the same channel of the texels to either
  // side.
  for (size_t i = begin; i < end; ++i) {
    const int gx = (r0[i + 4] + 2 * r1[i + 4] + r2[i + 4]) - (r0[i - 4] + 2 * r1[i - 4] + r2[i - 4]);
    const int gy = (r2[i - 4] + 2 * r2[i] + r2[i + 4]) - (r0[i - 4] + 2 * r0[i] + r0[i + 4]);
    const float m = std::sqrt(static_cast<float>(gx * gx + gy * gy)) + 0.5f;
    out[i] = static_cast<uint8_t>(m < 255.0f ? m : 255.0f);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Tells innerRow that the vector loops exist; elsewhere the plain loop does the whole row.
#define ZELVO_SOBEL_VECTORS 1
// The same arithmetic 16 or 32 bytes at a time: the sums in 16 bits (|g| ≤ 1020), gx² + gy² in
// 32 bits by one multiply-add of the interleaved pair, then the single-precision square root,
// + 0.5, held at 255 and truncated, exactly as the plain loop does. Unpacking and packing both
// work within 128-bit lanes, so the bytes come back in their order.
#define ZELVO_SOBEL_ROW_LOOP(V, Ops)                                                                         \
  for (; i + sizeof(V) <= end; i += sizeof(V)) {                                                           \
    const V a0 = Ops::load(r0 + i - 4), a1 = Ops::load(r0 + i), a2 = Ops::load(r0 + i + 4);                \
    const V b0 = Ops::load(r1 + i - 4), b2 = Ops::load(r1 + i + 4);                                        \
    const V c0 = Ops::load(r2 + i - 4), c1 = Ops::load(r2 + i), c2 = Ops::load(r2 + i + 4);                \
    V result[2];                                                                                           \
    for (int half = 0; half < 2; ++half) {                                                                 \
      const V gx = Ops::sub16(Ops::add3(Ops::widen(a2, half), Ops::widen(b2, half), Ops::widen(c2, half)), \
                              Ops::add3(Ops::widen(a0, half), Ops::widen(b0, half), Ops::widen(c0, half))); \
      const V gy = Ops::sub16(Ops::add3(Ops::widen(c0, half), Ops::widen(c1, half), Ops::widen(c2, half)), \
                              Ops::add3(Ops::widen(a0, half), Ops::widen(a1, half), Ops::widen(a2, half))); \
      const V lo = Ops::unpackLo16(gx, gy), hi = Ops::unpackHi16(gx, gy);                                  \
      result[half] = Ops::packs32(Ops::magnitude(Ops::madd16(lo, lo)), Ops::magnitude(Ops::madd16(hi, hi))); \
    }                                                                                                      \
    Ops::store(out + i, Ops::packus16(result[0], result[1]));                                              \
  }

// The operations the row loop calls, on 16 bytes. AVX2Ops must offer the same names with the same
// meaning, since one macro expands over both.
struct SSE2Ops {
  static __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static __m128i unpackLo8(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static __m128i unpackHi8(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  // Interleaving with zero turns eight of the bytes into unsigned 16-bit values; half chooses the
  // lower or upper eight.
  static __m128i widen(__m128i v, int half) { return half ? unpackHi8(v) : unpackLo8(v); }
  static __m128i add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  // a + 2b + c
  static __m128i add3(__m128i a, __m128i b, __m128i c) { return _mm_add_epi16(_mm_add_epi16(a, c), _mm_add_epi16(b, b)); }
  static __m128i unpackLo16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
  static __m128i unpackHi16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
  // On interleaved (gx, gy) pairs multiplied by themselves, each 32-bit result is gx² + gy²: the
  // pair 3, 4 gives 25.
  static __m128i madd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
  static __m128i magnitude(__m128i s) {
    const __m128 m = _mm_add_ps(_mm_sqrt_ps(_mm_cvtepi32_ps(s)), _mm_set1_ps(0.5f));
    // The cvtt form truncates, matching the plain loop's cast; the default rounding conversion
    // would turn 5.5 into 6.
    return _mm_cvttps_epi32(_mm_min_ps(m, _mm_set1_ps(255.0f)));
  }
  // The magnitudes are already 0 to 255, so the saturation in this pack and the next changes no
  // value.
  static __m128i packs32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
  static __m128i packus16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
};

// Lets these functions use AVX2 in a build whose baseline lacks it. They must run only after the
// processor check, or the instructions are illegal.
#define ZELVO_AVX2 __attribute__((target("avx2")))
struct AVX2Ops {
  ZELVO_AVX2 static __m256i load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  ZELVO_AVX2 static void store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  ZELVO_AVX2 static __m256i unpackLo8(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  ZELVO_AVX2 static __m256i unpackHi8(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  // Half 0 is bytes 0–7 and 16–23, half 1 is bytes 8–15 and 24–31; the two packs join them by the
  // same lanes.
  ZELVO_AVX2 static __m256i widen(__m256i v, int half) { return half ? unpackHi8(v) : unpackLo8(v); }
  ZELVO_AVX2 static __m256i add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  ZELVO_AVX2 static __m256i sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  ZELVO_AVX2 static __m256i add3(__m256i a, __m256i b, __m256i c) {
    return _mm256_add_epi16(_mm256_add_epi16(a, c), _mm256_add_epi16(b, b));
  }
  ZELVO_AVX2 static __m256i unpackLo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
  ZELVO_AVX2 static __m256i unpackHi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
  ZELVO_AVX2 static __m256i madd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
  ZELVO_AVX2 static __m256i magnitude(__m256i s) {
    const __m256 m = _mm256_add_ps(_mm256_sqrt_ps(_mm256_cvtepi32_ps(s)), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_min_ps(m, _mm256_set1_ps(255.0f)));
  }
  ZELVO_AVX2 static __m256i packs32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
  ZELVO_AVX2 static __m256i packus16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
};

// i is taken by reference and left at the first byte not done, where the next loop takes over. A
// whole vector must fit before end, so up to 15 bytes remain.
void innerRowSSE2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, size_t& i, size_t end) {
  ZELVO_SOBEL_ROW_LOOP(__m128i, SSE2Ops)
}

ZELVO_AVX2 void innerRowAVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, size_t& i,
                             size_t end) {
  ZELVO_SOBEL_ROW_LOOP(__m256i, AVX2Ops)
}

// Asked once at start-up, so each row pays for a plain test and not a processor query.
const bool kHasAVX2 = __builtin_cpu_supports("avx2");
#endif

// Inner columns [4, end) of one row, bytes i - 4 … i + 4 of the three rows readable.
void innerRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, size_t end) {
  // Starts at the second texel, because the loops read four bytes back. An end of 4 or less leaves
  // nothing to do.
  size_t i = 4;
#ifdef ZELVO_SOBEL_VECTORS
  // Widest first, each loop taking what the one before left. For a width of 23, end is 88: AVX2
  // covers bytes 4 to 67, SSE2 68 to 83 and the plain loop 84 to 87. Reads reach at most end + 3,
  // the last byte of the row.
  if (kHasAVX2) innerRowAVX2(r0, r1, r2, out, i, end);
  innerRowSSE2(r0, r1, r2, out, i, end);
#endif
  innerRowScalar(r0, r1, r2, out, i, end);
}

}  // namespace

void MPSImageSobel::filterRows(const uint8_t* source, size_t sourceBytesPerRow, uint8_t* destination,
                               size_t destinationBytesPerRow, uint32_t width, uint32_t height, uint32_t firstRow,
                               uint32_t endRow) {
  // Without this, width - 1 or height - 1 would wrap round to a huge unsigned value.
  if (width == 0 || height == 0) return;
  for (uint32_t y = firstRow; y < endRow; ++y) {
    // The first and last rows stand in for their missing neighbours. Widening to size_t before the
    // multiplication keeps large images from overflowing 32 bits.
    const uint8_t* r0 = source + size_t(y == 0 ? 0 : y - 1) * sourceBytesPerRow;
    const uint8_t* r1 = source + size_t(y) * sourceBytesPerRow;
    const uint8_t* r2 = source + size_t(std::min(y + 1, height - 1)) * sourceBytesPerRow;
    uint8_t* out = destination + size_t(y) * destinationBytesPerRow;
    innerRow(r0, r1, r2, out, width > 1 ? 4 * size_t(width - 1) : 0);
    // Must follow innerRow, which leaves a gradient in the alpha bytes; edgeTexel sets alpha for
    // its own columns.
    for (uint32_t x = 1; x + 1 < width; ++x) out[4 * size_t(x) + 3] = 255;
    edgeTexel(r0, r1, r2, width, 0, out);
    if (width > 1) edgeTexel(r0, r1, r2, width, width - 1, out);
  }
}

MPSImageSobel::MPSImageSobel(DevicePtr device) : device_(std::move(device)) {
  if (!device_) return;
  // The kernel captures nothing, so it does not depend on this object staying alive.
  const FunctionPtr function = Function::kernel("MPSImageSobel", [](const ArgumentTable& a, const ComputeRows& rows) {
    const Texture* source = a.texture(0);
    Texture* destination = a.texture(1);
    // Source and destination must differ because each row reads the row above it, which filtering
    // in place would already have overwritten.
    if (!isColour8(source) || !isColour8(destination) || source->width() != destination->width() ||
        source->height() != destination->height() || source == destination)
      return a.fail("MPSImageSobel: needs two different 8-bit RGBA or BGRA textures of one size");
    // The thread grid may be taller than the image, so the rows are cut at its height; slices
    // other than the first are ignored.
    const uint32_t end = std::min(rows.endRow, destination->height());
    if (rows.slice != 0 || rows.firstRow >= end) return;
    // Passes the whole image with the row range, since a band reads one row beyond each end: rows
    // 16 to 31 need 15 and 32.
    filterRows(source->row(0), source->bytesPerRow(), destination->row(0), destination->bytesPerRow(),
               destination->width(), destination->height(), rows.firstRow, end);
  });
  pipeline_ = device_->newComputePipelineState(function);
}

void MPSImageSobel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& sourceTexture,
                                          const TexturePtr& destinationTexture) const {
  if (!commandBuffer) return;
  const std::shared_ptr<ComputeCommandEncoder> encoder = commandBuffer->computeCommandEncoder();
  encoder->setLabel("MPSImageSobel");
  encoder->setComputePipelineState(pipeline_);
  encoder->setTexture(sourceTexture, 0);
  encoder->setTexture(destinationTexture, 1);
  // Without a destination the grid is a single thread, which still gives the kernel's texture
  // check a chance to fail the work.
  const uint32_t width = destinationTexture ? destinationTexture->width() : 1;
  const uint32_t height = destinationTexture ? destinationTexture->height() : 1;
  encoder->dispatchThreads({width, height, 1}, {16, 16, 1});
  encoder->endEncoding();
}

}  // namespace platform::gpu
