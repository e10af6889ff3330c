/*
 * Converts 4:2:2 buffers to BGRA and checks the result twice: within one step of the BT.601
 * formula in doubles, and exactly against its 8-bit fixed-point form for every chroma pair. Input
 * is written byte by byte as Cb, Y0, Cr, Y1, so four bytes in become two pixels, or eight bytes,
 * out. Refused transfers are checked by their status.
 */
#include "platform/media/PixelTransferSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace platform::media;

PixelBufferPtr make(FourCharCode format, int width, int height) {
  PixelBufferAttributes a;
  a.pixelFormatType = format;
  a.width = width;
  a.height = height;
  return PixelBuffer::create(a);
}

// Video-range BT.601 by its defining formula, in doubles, rounded and clamped.
uint8_t reference(double y, double cb, double cr, int channel) {
  // Luma 16 maps to 0 and 235 to 1.164383 * 219 = 255. Channels follow BGRA byte order: 0 is blue,
  // 1 green and 2 red.
  const double l = 1.164383 * (y - 16);
  const double v = channel == 2 ? l + 1.596027 * (cr - 128)
                   : channel == 1 ? l - 0.391762 * (cb - 128) - 0.812968 * (cr - 128)
                                  : l + 2.017232 * (cb - 128);
  // Rounding comes before the clamp, and the clamp before the cast, because a double outside the
  // range of uint8_t must not be cast.
  return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

TEST(PixelTransferSession, TwoVuyBecomesBGRAWithinOneStepOfTheFormula) {
  struct Sample {
    uint8_t y0, y1, cb, cr;
  };
  // The first pair is black and white, which the end of the test checks exactly. Lumas 0 and 255
  // lie outside video range and, with chroma at its extremes, drive the results into the clamp.
  const Sample samples[] = {{16, 235, 128, 128}, {81, 145, 90, 240}, {41, 210, 240, 110}, {0, 255, 0, 255},
                            {128, 128, 255, 0}};
  const int width = 2 * int(std::size(samples));
  const PixelBufferPtr in = make(kPixelFormatType422YpCbCr8, width, 2);
  const PixelBufferPtr out = make(kPixelFormatType32BGRA, width, 2);
  // Both rows get the same content, so the second one checks that the strides of input and output
  // are followed.
  for (int row = 0; row < 2; ++row)
    for (size_t i = 0; i < std::size(samples); ++i) {
      uint8_t* p = in->baseAddress() + row * in->bytesPerRow() + 4 * i;
      p[0] = samples[i].cb;
      p[1] = samples[i].y0;
      p[2] = samples[i].cr;
      p[3] = samples[i].y1;
    }
  ASSERT_EQ(PixelTransferSession().transferImage(in.get(), out.get()), kPixelTransferNoErr);
  for (int row = 0; row < 2; ++row)
    for (size_t i = 0; i < std::size(samples); ++i)
      for (int half = 0; half < 2; ++half) {
        const uint8_t* p = out->baseAddress() + row * out->bytesPerRow() + 8 * i + 4 * half;
        const double y = half ? samples[i].y1 : samples[i].y0;
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(p[c], reference(y, samples[i].cb, samples[i].cr, c), 1) << i << " " << half << " " << c;
        EXPECT_EQ(p[3], 255);
      }
  // Black and white are exact.
  const uint8_t* first = out->baseAddress();
  // A sum of 0 means that all three bytes are 0, and an AND of 255 that all three are 255.
  EXPECT_EQ(first[0] + first[1] + first[2], 0);
  EXPECT_EQ(first[4] & first[5] & first[6], 255);
}

// Every Cb, Cr pair (Cb across, Cr down) with lumas sweeping the whole range, in rows whose pair
// count leaves a tail after whole blocks of eight: every pixel equals the 8-bit fixed-point
// formula, whichever way the row was converted.
TEST(PixelTransferSession, TwoVuyIsTheFixedPointFormulaForEveryChromaPair) {
  // 263 pairs are 32 blocks of eight and a tail of 7. The first 256 cover each Cb value and the
  // last 7 start over from 0, while the 256 rows cover Cr.
  constexpr int kPairs = 263, kRows = 256;
  const PixelBufferPtr in = make(kPixelFormatType422YpCbCr8, 2 * kPairs, kRows);
  const PixelBufferPtr out = make(kPixelFormatType32BGRA, 2 * kPairs, kRows);
  // The factors 7 and 13 are odd, so over 256 neighbouring pairs each luma takes every value from
  // 0 to 255 once, including those outside video range.
  const auto lumas = [](int row, int pair) {
    return std::pair<int, int>{(pair * 7 + row * 3) & 255, (pair * 13 + row * 5 + 101) & 255};
  };
  for (int row = 0; row < kRows; ++row)
    for (int pair = 0; pair < kPairs; ++pair) {
      uint8_t* p = in->baseAddress() + row * in->bytesPerRow() + 4 * pair;
      const auto [y0, y1] = lumas(row, pair);
      p[0] = uint8_t(pair & 255);
      p[1] = uint8_t(y0);
      p[2] = uint8_t(row);
      p[3] = uint8_t(y1);
    }
  ASSERT_EQ(PixelTransferSession().transferImage(in.get(), out.get()), kPixelTransferNoErr);
  const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  int wrong = 0;
  for (int row = 0; row < kRows; ++row)
    for (int pair = 0; pair < kPairs; ++pair) {
      const int cb = (pair & 255) - 128, cr = row - 128;
      const auto [y0, y1] = lumas(row, pair);
      const uint8_t* p = out->baseAddress() + row * out->bytesPerRow() + 8 * pair;
      for (int half = 0; half < 2; ++half) {
        // The factors are the formula's coefficients times 256: 1.164383 gives 298. Adding 128
        // before the shift by 8 rounds to nearest. For luma 235 with neutral chroma, 298 * 219 +
        // 128 = 65390, and shifted that is 255.
        const int l = 298 * ((half ? y1 : y0) - 16);
        const int expected[4] = {clamp((l + 516 * cb + 128) >> 8), clamp((l - 100 * cb - 208 * cr + 128) >> 8),
                                 clamp((l + 409 * cr + 128) >> 8), 255};
        for (int c = 0; c < 4; ++c)
          if (p[4 * half + c] != expected[c] && ++wrong <= 5)
            ADD_FAILURE() << "row " << row << " pair " << pair << " pixel " << half << " channel " << c << ": "
                          << int(p[4 * half + c]) << " != " << expected[c];
      }
    }
  EXPECT_EQ(wrong, 0);
}

TEST(PixelTransferSession, RefusesOtherSizesAndFormats) {
  const PixelBufferPtr in = make(kPixelFormatType422YpCbCr8, 4, 2);
  const PixelTransferSession session;
  // A wrong width, a wrong height and a missing input share one error code. The last check matches
  // in size and fails on the output format alone, which has its own code.
  EXPECT_EQ(session.transferImage(in.get(), make(kPixelFormatType32BGRA, 6, 2).get()), kPixelTransferParameterErr);
  EXPECT_EQ(session.transferImage(in.get(), make(kPixelFormatType32BGRA, 4, 4).get()), kPixelTransferParameterErr);
  EXPECT_EQ(session.transferImage(nullptr, make(kPixelFormatType32BGRA, 4, 2).get()), kPixelTransferParameterErr);
  EXPECT_EQ(session.transferImage(in.get(), make(kPixelFormatType422YpCbCr8, 4, 2).get()),
            kPixelTransferUnsupportedErr);
}

}  // namespace
