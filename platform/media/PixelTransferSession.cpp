/*
 * Fills a BGRA image from another of the same size, converting 2vuy pixels or copying BGRA rows
 * unchanged. transferImage() checks sizes and formats and passes 2vuy images to
 * convert2vuyRowsToBGRA(), which works on a range of rows. Where the processor has AVX2,
 * convertPairsAVX2() takes each row in groups of eight pairs and convertPairs() finishes the rest;
 * otherwise convertPairs() does the whole row. Both loops must keep the same integer arithmetic,
 * or colours would differ within one row.
 */
#include "platform/media/PixelTransferSession.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform::media {

namespace {

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 video range, 8-bit fixed point: R = 1.164 (Y - 16) + 1.596 (Cr - 128), and so on.
// Pairs [firstPair, endPair) of one row.
void convertPairs(const uint8_t* in, uint8_t* out, int32_t firstPair, int32_t endPair) {
  in += 4 * size_t(firstPair);
  out += 8 * size_t(firstPair);
  for (int32_t p = firstPair; p < endPair; ++p, in += 4, out += 8) {
    const int cb = in[0] - 128, cr = in[2] - 128;
    // The 128 in each term is half of 256 and rounds the later shift by 8. For Y 81, Cb 90, Cr
    // 240, y0 is 19370 and r is 45936, so red is 65306 >> 8 = 255; b is −19480, so blue is −110 >>
    // 8 = −1, which clampByte() turns into 0.
    const int r = 409 * cr + 128, g = -100 * cb - 208 * cr + 128, b = 516 * cb + 128;
    const int y0 = 298 * (in[1] - 16), y1 = 298 * (in[3] - 16);
    out[0] = clampByte((y0 + b) >> 8);
    out[1] = clampByte((y0 + g) >> 8);
    out[2] = clampByte((y0 + r) >> 8);
    out[3] = 255;
    out[4] = clampByte((y1 + b) >> 8);
    out[5] = clampByte((y1 + g) >> 8);
    out[6] = clampByte((y1 + r) >> 8);
    out[7] = 255;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZELVO_TRANSFER_VECTORS 1
// The same arithmetic eight pairs (32 source bytes, 64 destination bytes) at a time. Each 32-bit
// lane holds one pair Cb Y0 Cr Y1: the chroma terms are one multiply-add of (Cb − 128, Cr − 128)
// by each colour's pair of factors, the luma terms one of (Y − 16, ·) by (298, 0), all exact in
// 32 bits; packing with saturation clamps to 0 … 255 as the plain loop does, and byte shuffles
// put each pair's two pixels in place with opaque alpha.
__attribute__((target("avx2"))) inline __m256i channel(__m256i luma, __m256i chroma) {
  return _mm256_srai_epi32(_mm256_add_epi32(luma, chroma), 8);
}

__attribute__((target("avx2"))) int32_t convertPairsAVX2(const uint8_t* in, uint8_t* out, int32_t pairs) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF), byteMask = _mm256_set1_epi32(0xFF);
  const __m256i chromaBias = _mm256_set1_epi16(128), lumaBias = _mm256_set1_epi32(16);
  const __m256i blue = _mm256_set1_epi32(516);
  // The low 16 bits multiply Cb and the high 16 bits Cr. Casting −100 to uint16_t keeps its sign
  // bits out of Cr's half.
  const __m256i green = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(-208)) << 16 | uint16_t(-100)));
  const __m256i red = _mm256_set1_epi32(409 << 16), luma = _mm256_set1_epi32(298), round = _mm256_set1_epi32(128);
  // From [b0 ×4, g0 ×4, r0 ×4, b1 ×4] and [g1 ×4, r1 ×4, …] of one 128-bit lane, the BGRA bytes of
  // pairs 0 and 1 (first) and 2 and 3 (second); −1 leaves a zero.
  const __m256i fromX01 = _mm256_setr_epi8(0, 4, 8, -1, 12, -1, -1, -1, 1, 5, 9, -1, 13, -1, -1, -1, 0, 4, 8, -1, 12,
                                           -1, -1, -1, 1, 5, 9, -1, 13, -1, -1, -1);
  const __m256i fromZ01 = _mm256_setr_epi8(-1, -1, -1, -1, -1, 0, 4, -1, -1, -1, -1, -1, -1, 1, 5, -1, -1, -1, -1, -1,
                                           -1, 0, 4, -1, -1, -1, -1, -1, -1, 1, 5, -1);
  const __m256i fromX23 = _mm256_setr_epi8(2, 6, 10, -1, 14, -1, -1, -1, 3, 7, 11, -1, 15, -1, -1, -1, 2, 6, 10, -1,
                                           14, -1, -1, -1, 3, 7, 11, -1, 15, -1, -1, -1);
  const __m256i fromZ23 = _mm256_setr_epi8(-1, -1, -1, -1, -1, 2, 6, -1, -1, -1, -1, -1, -1, 3, 7, -1, -1, -1, -1, -1,
                                           -1, 2, 6, -1, -1, -1, -1, -1, -1, 3, 7, -1);
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
  int32_t p = 0;
  for (; p + 8 <= pairs; p += 8, in += 32, out += 64) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i chroma = _mm256_sub_epi16(_mm256_and_si256(v, lowBytes), chromaBias);
    const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(chroma, blue), round);
    const __m256i g = _mm256_add_epi32(_mm256_madd_epi16(chroma, green), round);
    const __m256i r = _mm256_add_epi32(_mm256_madd_epi16(chroma, red), round);
    // A luma below 16 makes the lane negative and its high half −1; the factor's high half is 0,
    // so that half adds nothing.
    const __m256i y0 =
        _mm256_madd_epi16(_mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask), lumaBias), luma);
    const __m256i y1 = _mm256_madd_epi16(_mm256_sub_epi32(_mm256_srli_epi32(v, 24), lumaBias), luma);
    // The shifted sums lie between −277 and 534, so packing to 16 bits loses nothing and the
    // unsigned packing to bytes does the clamping. Both work within each 128-bit lane, which gives
    // the byte order the shuffles rely on.
    const __m256i x = _mm256_packus_epi16(_mm256_packs_epi32(channel(y0, b), channel(y0, g)),
                                          _mm256_packs_epi32(channel(y0, r), channel(y1, b)));
    const __m256i gr1 = _mm256_packs_epi32(channel(y1, g), channel(y1, r));
    // Packing gr1 with itself merely fills the register; the shuffles read the first eight bytes
    // of each lane.
    const __m256i z = _mm256_packus_epi16(gr1, gr1);
    const __m256i first =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(x, fromX01), _mm256_shuffle_epi8(z, fromZ01)), alpha);
    const __m256i second =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(x, fromX23), _mm256_shuffle_epi8(z, fromZ23)), alpha);
    // The low lanes hold pairs 0 to 3 and the high lanes pairs 4 to 7, split between first and
    // second. 0x20 joins the two low lanes and 0x31 the two high ones, which restores source
    // order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
  }
  return p;
}

// Tested once at start-up. The vector functions are compiled for AVX2 by their own target
// attribute, so they may run only when this is true.
const bool kHasAVX2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void PixelTransferSession::convert2vuyRowsToBGRA(const uint8_t* source, size_t sourceBytesPerRow,
                                                 uint8_t* destination, size_t destinationBytesPerRow, int32_t width,
                                                 int32_t firstRow, int32_t endRow) {
  // An odd width rounds up to a whole pair: width 5 reads 12 bytes and writes 24 in each row, and
  // both rows need that room.
  const int32_t pairs = (width + 1) / 2;
  for (int32_t y = firstRow; y < endRow; ++y) {
    // Both pointers are the addresses of row 0, even when firstRow is greater, so callers can
    // split an image into row ranges that write separate rows.
    const uint8_t* in = source + size_t(y) * sourceBytesPerRow;
    uint8_t* out = destination + size_t(y) * destinationBytesPerRow;
    int32_t done = 0;
#ifdef ZELVO_TRANSFER_VECTORS
    // Of the 962 pairs in a row of 1924 pixels, this converts 960 and leaves the last 2 to the
    // plain loop.
    if (kHasAVX2) done = convertPairsAVX2(in, out, pairs);
#endif
    convertPairs(in, out, done, pairs);
  }
}

int32_t PixelTransferSession::transferImage(const PixelBuffer* source, PixelBuffer* destination) const {
  if (!source || !destination || source->width() != destination->width() ||
      source->height() != destination->height())
    return kPixelTransferParameterErr;
  if (destination->pixelFormatType() != kPixelFormatType32BGRA) return kPixelTransferUnsupportedErr;
  const int32_t width = source->width(), height = source->height();
  if (source->pixelFormatType() == kPixelFormatType422YpCbCr8) {
    convert2vuyRowsToBGRA(source->baseAddress(), source->bytesPerRow(), destination->baseAddress(),
                          destination->bytesPerRow(), width, 0, height);
    return kPixelTransferNoErr;
  }
  if (source->pixelFormatType() == kPixelFormatType32BGRA) {
    // Goes row by row because each image has its own stride; only the 4 × width bytes of pixels
    // are copied, not the padding.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(destination->baseAddress() + size_t(y) * destination->bytesPerRow(),
                  source->baseAddress() + size_t(y) * source->bytesPerRow(), 4 * size_t(width));
    return kPixelTransferNoErr;
  }
  return kPixelTransferUnsupportedErr;
}

}  // namespace platform::media
