// The image-quality statistics path over 16-bit images: the white-balance thumbnail
// ("computeThumbnail"), the white-balance scales and colour matrix applied to colour or luma
// ("applyWBScalesAndColorMatrix") and the black point taken out to luma ("compensateBlackpoint").
// "imageHistogram4096" counts a whole RGBA16Unorm (red, green, blue) or R16Unorm image into 4096
// 32-bit bins per channel over 0 … 1, from the first row of a one-thread grid. Other inputs are
// RGBA16Unorm; colour destinations RGBA16Unorm, luma destinations R16Unorm. Whole rows of the
// destination; a grid that overshoots its destination writes nothing outside it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>
#include <string>

#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

// A null texture gives false, so a missing binding and a wrong format fail through the same check.
bool isRGBA16(const Texture* t) { return t && t->pixelFormat() == PixelFormat::RGBA16Unorm; }
bool isR16(const Texture* t) { return t && t->pixelFormat() == PixelFormat::R16Unorm; }

// Rows are addressed in 16-bit channels, so texel x of an RGBA16Unorm row starts at index 4 * x
// and texel x of an R16Unorm row at index x.
const uint16_t* row16(const Texture& t, uint32_t y) { return reinterpret_cast<const uint16_t*>(t.row(y)); }
uint16_t* row16(Texture& t, uint32_t y) { return reinterpret_cast<uint16_t*>(t.row(y)); }

// The clamp comes before the narrowing cast, since a value above 1 would otherwise wrap round to a
// dark one. Halves round up: 0.5 gives 32767.5, stored as 32768.
uint16_t to16(float v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); }

// Window means with the library's reciprocal rounding, so that the white balance sees the values
// its own reference computation gives: sum × ⌊(2³² + p/2) / p⌋ + 2³¹, shifted right by 32.
void computeThumbnail(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* input = a.texture(0);
  Texture* thumb = a.texture(1);
  const auto* windows = a.as<ZVAWBThumbData>(0);
  if (!isRGBA16(input) || !isRGBA16(thumb) || !windows)
    return a.fail("computeThumbnail: needs RGBA16Unorm input and thumbnail and the window record");
  const uint32_t nx = windows->nPixPerWinX, ny = windows->nPixPerWinY;
  // The zero test protects the division by p below. The products are 64-bit so that they cannot
  // wrap, and they cover the whole thumbnail, so the window loops need no bounds checks on the
  // input: 32-pixel windows over 64 columns need an input at least 2048 wide.
  if (nx == 0 || ny == 0 || uint64_t{nx} * thumb->width() > input->width() ||
      uint64_t{ny} * thumb->height() > input->height())
    return a.fail("computeThumbnail: the windows do not fit the statistics image");
  if (rows.slice != 0) return;
  const uint64_t p = uint64_t{nx} * ny;
  const unsigned __int128 reciprocal = ((static_cast<unsigned __int128>(1) << 32) + p / 2) / p;
  // Adding 2³¹ before the shift rounds to nearest. With p = 4 the reciprocal is 2³⁰, so a sum of
  // 10 (mean 2.5) gives 3.
  const auto mean = [&](uint64_t sum) {
    return static_cast<uint16_t>((sum * reciprocal + (static_cast<unsigned __int128>(1) << 31)) >> 32);
  };
  const float threshold = windows->normalisation;
  const uint32_t end = std::min(rows.endRow, thumb->height());
  const uint32_t width = std::min(rows.width, thumb->width());
  for (uint32_t wy = rows.firstRow; wy < end; ++wy) {
    uint16_t* out = row16(*thumb, wy);
    for (uint32_t wx = 0; wx < width; ++wx) {
      // The sums are 64-bit because full-scale pixels would overflow 32 bits in a window of more
      // than 65537 pixels.
      uint64_t r = 0, g = 0, b = 0, unsaturated = 0;
      for (uint32_t y = wy * ny; y < (wy + 1) * ny; ++y) {
        const uint16_t* in = row16(*input, y) + 4 * size_t{wx} * nx;
        for (uint32_t x = 0; x < nx; ++x, in += 4) {
          r += in[0];
          g += in[1];
          b += in[2];
          // A pixel counts as unsaturated only while its brightest channel is strictly below the
          // threshold. Saturated pixels still enter the three sums, so the means cover the whole
          // window.
          unsaturated += std::max({in[0], in[1], in[2]}) / 65535.0f < threshold;
        }
      }
      out[4 * wx] = mean(r);
      out[4 * wx + 1] = mean(g);
      out[4 * wx + 2] = mean(b);
      // Alpha carries the unsaturated share of the window, rounded to nearest: 3 of 4 pixels give
      // (196605 + 2) / 4 = 49151.
      out[4 * wx + 3] = static_cast<uint16_t>((unsaturated * 65535 + p / 2) / p);
    }
  }
}

// Luma coefficients: three floats (and one unused).
using LumaCoeffs = float[4];

// Writes colour (RGBA16, alpha kept) or luma (R16) of `map`'s result for every destination texel.
template <class Map>
void mapToColourOrLuma(const ArgumentTable& a, const ComputeRows& rows, const char* name, bool rgb, const Map& map) {
  const Texture* input = a.texture(0);
  Texture* destination = a.texture(1);
  // Buffer 1 holds the coefficients for both callers, which keep their own record in buffer 0.
  // They may be absent for colour output, where they are not read.
  const auto* luma = a.as<LumaCoeffs>(1);
  if (!isRGBA16(input) || !(rgb ? isRGBA16(destination) : isR16(destination)) || (!rgb && !luma))
    return a.fail(std::string(name) + ": needs RGBA16Unorm input, an RGBA16Unorm or R16Unorm destination and luma "
                                      "coefficients for luma");
  if (rows.slice != 0) return;
  // Input and destination are paired texel for texel without scaling, so destination texels beyond
  // the input's size keep what they held.
  const uint32_t end = std::min({rows.endRow, destination->height(), input->height()});
  const uint32_t width = std::min({rows.width, destination->width(), input->width()});
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const uint16_t* in = row16(*input, y);
    uint16_t* out = row16(*destination, y);
    for (uint32_t x = 0; x < width; ++x) {
      float c[3] = {in[4 * x] / 65535.0f, in[4 * x + 1] / 65535.0f, in[4 * x + 2] / 65535.0f}, m[3];
      map(c, m);
      if (rgb) {
        for (int k = 0; k < 3; ++k) out[4 * x + k] = to16(m[k]);
        out[4 * x + 3] = in[4 * x + 3];
      } else {
        // The weighting uses the map's unclamped results; only the final luma is clamped, so a
        // negative channel can offset a bright one.
        out[x] = to16((*luma)[0] * m[0] + (*luma)[1] * m[1] + (*luma)[2] * m[2]);
      }
    }
  }
}

void applyWBScalesAndColorMatrix(const ArgumentTable& a, const ComputeRows& rows) {
  const auto* awb = a.as<ZVAWBAndColorCorrection>(0);
  const auto* outputRGB = a.as<uint8_t>(2);
  if (!awb || !outputRGB) return a.fail("applyWBScalesAndColorMatrix: needs the white-balance record and outputRGB");
  mapToColourOrLuma(a, rows, "applyWBScalesAndColorMatrix", *outputRGB != 0, [&](const float* c, float* m) {
    const float s[3] = {c[0] * awb->rgbScales[0], c[1] * awb->rgbScales[1], c[2] * awb->rgbScales[2]};
    // The scales come before the matrix, which is stored by columns with a stride of four floats:
    // red output uses entries 0, 4 and 8. Entries 3, 7 and 11 are not read.
    for (int i = 0; i < 3; ++i)
      m[i] = awb->colorMatrix[i] * s[0] + awb->colorMatrix[4 + i] * s[1] + awb->colorMatrix[8 + i] * s[2];
  });
}

void compensateBlackpoint(const ArgumentTable& a, const ComputeRows& rows) {
  const auto* blackpoints = a.as<float[4]>(0);
  if (!blackpoints) return a.fail("compensateBlackpoint: needs the black points");
  mapToColourOrLuma(a, rows, "compensateBlackpoint", false, [&](const float* c, float* m) {
    for (int i = 0; i < 3; ++i) {
      // The upper limit keeps the divisor below from reaching zero. The remaining range is
      // stretched back to full scale: with a black point of 0.2, 0.6 becomes 0.5, 1.0 stays 1.0
      // and 0.1 becomes 0.
      const float bp = std::clamp((*blackpoints)[i], 0.0f, 0.999f);
      m[i] = std::max(c[i] - bp, 0.0f) / (1.0f - bp);
    }
  });
}

void imageHistogram4096(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* source = a.texture(0);
  const std::span<uint8_t> bins = a.mutableBytes(0);
  // Zero channels marks a missing or unsupported source. The bins need 49152 bytes for three
  // channels and 16384 for one.
  const size_t channels = isRGBA16(source) ? 3 : isR16(source) ? 1 : 0;
  if (channels == 0 || bins.size() < channels * 4096 * sizeof(uint32_t))
    return a.fail("imageHistogram4096: needs an RGBA16Unorm or R16Unorm source and room for its bins");
  // The call that starts at row 0 counts the entire image whatever its endRow, so any other call
  // must return or it would repeat the work.
  if (rows.slice != 0 || rows.firstRow != 0) return;
  std::vector<uint32_t> counts(channels * 4096, 0);
  const size_t stride = channels == 3 ? 4 : 1;
  for (uint32_t y = 0; y < source->height(); ++y) {
    const uint16_t* in = row16(*source, y);
    // Channels are stored one after another, 4096 bins each, and the shift puts 16 neighbouring
    // values in a bin. A green value of 40000 falls in bin 2500, at index 6596.
    for (uint32_t x = 0; x < source->width(); ++x)
      for (size_t c = 0; c < channels; ++c) ++counts[c * 4096 + (in[stride * x + c] >> 4)];
  }
  // The copy replaces earlier counts rather than adding to them, and leaves bytes beyond the bins
  // untouched.
  std::memcpy(bins.data(), counts.data(), counts.size() * sizeof(uint32_t));
}

const platform::gpu::ShaderLibraryRegistry::Registration kImageQualityStatsFunctions(
    kZVShaderLibraryBundle, {
                                Function::kernel("computeThumbnail", computeThumbnail),
                                Function::kernel("applyWBScalesAndColorMatrix", applyWBScalesAndColorMatrix),
                                Function::kernel("compensateBlackpoint", compensateBlackpoint),
                                Function::kernel("imageHistogram4096", imageHistogram4096),
                            });

}  // namespace
