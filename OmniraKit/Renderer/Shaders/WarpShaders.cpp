// The shader functions of the warp seam.
//
// The band: each lens's overlap band round its 90° circle, column x at the azimuth 2π·x/width in
// the lens's own image plane, row y at the angle off the axis 90° + (y + 0.5 − height/2) · 2π /
// width (square texels in angle). The lens projects an angle θ off the axis as the stitch does
// (ZVFisheyeLensProjection: a version 2 or version 1 record by its length); a record without a
// lens (kp1 or the image size not above 0) is taken as an equidistant lens filling the picture's
// inscribed circle over its maxHalfFOV (95° when none). Sampled at the nearest texel into
// RGBA16Unorm.
//
// The derivative: the luma gradient (∂/∂x, ∂/∂y) of a band level by central differences, x
// wrapping round the ring and y clamped at the band's edges, into RG16Float.
//
// The cost map: column x of the ring, row y a displacement hypothesis of yDisp_to_fDisp(y)
// texels of the 1024-wide level along the band's rows. The back lens looks the other way, so its
// band holds the ring mirrored (column W/2 − x) and upside down; the cost is the mean difference
// of the two lenses' gradient magnitudes down the band, the back one moved by the hypothesis and
// read between rows, a cell of no overlap costing 1. Channel 0 of RGBA16Unorm holds it.
//
// The displacement texture: row r of 65 is row zeroFadingRow + r of the half-height field, the
// seam itself at the last row. Each texel is the mean of the columns' displacement pairs over a
// window round its column (the half size of computeSumHalfSizeWithY, wrapping round the ring,
// from the prefix sums), faded linearly to none at the zero-fading row.
//
// The displacement map: each destination texel takes the primary texel its column's pair moves
// it from (wx of the width, wy of the height), clamped at the edges. The sheer map: a Y plane as
// grey RGBA8 strip texels, at the nearest texel.
//
// Each function takes whole rows, stays inside its destination and fails its command buffer on a
// missing texture, a buffer too short or a format it does not read.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "OmniraKit/Seams/ZVWarpDisplacement.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;
using Uniforms = ZVWarpDisplacement::Uniforms;

constexpr double kTwoPi = 6.283185307179586;

using zv_shaders::clipRows;

// Where a lens puts the direction (azimuth, angle off the axis), in normalised picture
// coordinates: the stitch's own lens model of the calibration record, so that the seam is found
// on the very pixels the stitch draws; a record without lens data is an equidistant lens filling
// the picture's inscribed circle over its maxHalfFOV (95° when none).
struct LensModel {
  ZVFisheyeLensModel model;

  static LensModel of(std::span<const uint8_t> record, uint32_t width, uint32_t height) {
    LensCalibrationV2 c;
    if (record.size() == sizeof c) std::memcpy(&c, record.data(), sizeof c);
    const bool v1 = record.size() == sizeof(LensCalibrationV1);
    if (v1 || (c.lensKp1 > 0 && c.calibImgWidth > 0 && c.calibImgHeight > 0))
      if (const auto lens = ZVFisheyeLensProjection::ofRecord(record, width, height)) return {lens->lens()};
    LensModel m;
    const double halfFOV = c.maxHalfFOV > 0 && c.maxHalfFOV < 180 ? c.maxHalfFOV : 95.0;
    const double inscribed = 0.5 * std::min(width, height);
    m.model.radius = {inscribed / (halfFOV * kTwoPi / 360.0), 0, 0, 0, 0};
    m.model.kx = 1.0 / std::max(width, 1u);
    m.model.ky = 1.0 / std::max(height, 1u);
    return m;
  }

  double radius(double theta) const { return ZVFisheyeLensProjection(model).radiusAt(theta); }
};

// One band row's picture coordinates, column by column: the row's radius is shared, the
// azimuths' sines and cosines come from the column.
template <class Sample>
void bandRows(const ComputeRows& rows, Texture& band, const LensModel& lens, Sample sample) {
  uint32_t width, end;
  if (!clipRows(rows, band, width, end)) return;
  const double step = kTwoPi / band.width();
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const double theta = kTwoPi / 4 + (y + 0.5 - 0.5 * band.height()) * step;
    const double r = lens.radius(theta);
    auto* out = reinterpret_cast<uint16_t*>(band.row(y));
    // The azimuth advances by one rotation a column (no call per texel; double keeps the drift
    // over a row far below a texel).
    double c = std::cos(0.5 * step), s = std::sin(0.5 * step);
    const double cs = std::cos(step), sn = std::sin(step);
    for (uint32_t x = 0; x < width; ++x) {
      const float u = static_cast<float>(lens.model.originU + lens.model.kx * r * c);
      const float v = static_cast<float>(lens.model.originV - lens.model.ky * r * s);
      sample(u, v, out + 4 * size_t{x});
      const double next = c * cs - s * sn;
      s = s * cs + c * sn;
      c = next;
    }
  }
}

uint16_t widen(uint8_t v) { return static_cast<uint16_t>(v * 257); }

void overlapCreator(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* input = a.texture(0);
  Texture* band = a.texture(1);
  if (!zv_shaders::isRGBA8(input) || !band || band->pixelFormat() != PixelFormat::RGBA16Unorm)
    return a.fail("overlapCreator: needs an 8-bit RGBA input and an RGBA16Unorm band");
  const bool bgra = input->pixelFormat() == PixelFormat::BGRA8Unorm;
  const LensModel lens = LensModel::of(a.bytes(0), input->width(), input->height());
  bandRows(rows, *band, lens, [&](float u, float v, uint16_t* out) {
    const uint8_t* p = input->row(zv_shaders::texelIndex(v, input->height())) +
                       4 * size_t{zv_shaders::texelIndex(u, input->width())};
    out[0] = widen(p[bgra ? 2 : 0]);
    out[1] = widen(p[1]);
    out[2] = widen(p[bgra ? 0 : 2]);
    out[3] = widen(p[3]);
  });
}

void overlapCreatorYUV(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture *luma, *chroma;
  Texture* band = a.texture(2);
  if (!zv_shaders::yCbCrPlanes(a, 0, luma, chroma) || !band || band->pixelFormat() != PixelFormat::RGBA16Unorm)
    return a.fail("overlapCreatorYUV: needs R8Unorm luma, RG8Unorm chroma and an RGBA16Unorm band");
  // The lens picture is the luma plane's; the colour model is the full-range one of '420f'.
  const LensModel lens = LensModel::of(a.bytes(1), luma->width(), luma->height());
  bandRows(rows, *band, lens, [&](float u, float v, uint16_t* out) {
    const uint8_t* c = chroma->row(zv_shaders::texelIndex(v, chroma->height())) +
                       2 * size_t{zv_shaders::texelIndex(u, chroma->width())};
    uint8_t rgba[4];
    zv_shaders::ycbcrToRGBA(luma->row(zv_shaders::texelIndex(v, luma->height()))[zv_shaders::texelIndex(u, luma->width())],
                            c[0], c[1], false, rgba);
    for (int i = 0; i < 4; ++i) out[i] = widen(rgba[i]);
  });
}

// Rec. 601 luma of a 16-bit RGBA texel, 0 … 1.
float luma16(const uint16_t* p) { return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 65535.0f; }

void imageDerivative(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* input = a.texture(0);
  Texture* destination = a.texture(1);
  if (!input || !destination || input->pixelFormat() != PixelFormat::RGBA16Unorm ||
      destination->pixelFormat() != PixelFormat::RG16Float || input->width() != destination->width() ||
      input->height() != destination->height())
    return a.fail("imageDerivative: needs an RGBA16Unorm input and an RG16Float destination of its size");
  uint32_t width, end;
  if (!clipRows(rows, *destination, width, end)) return;
  const uint32_t w = input->width(), h = input->height();
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(input->row(y));
    const auto* above = reinterpret_cast<const uint16_t*>(input->row(y > 0 ? y - 1 : 0));
    const auto* below = reinterpret_cast<const uint16_t*>(input->row(y + 1 < h ? y + 1 : h - 1));
    auto* out = reinterpret_cast<uint16_t*>(destination->row(y));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t left = x > 0 ? x - 1 : w - 1, right = x + 1 < w ? x + 1 : 0;
      const float dx = 0.5f * (luma16(row + 4 * size_t{right}) - luma16(row + 4 * size_t{left}));
      const float dy = 0.5f * (luma16(below + 4 * size_t{x}) - luma16(above + 4 * size_t{x}));
      out[2 * x] = platform::gpu::floatToHalf(dx);
      out[2 * x + 1] = platform::gpu::floatToHalf(dy);
    }
  }
}

// The gradient magnitudes of one derivative column, top to bottom.
void magnitudes(const Texture& derivative, uint32_t x, float* out) {
  for (uint32_t j = 0; j < derivative.height(); ++j) {
    const auto* t = reinterpret_cast<const uint16_t*>(derivative.row(j)) + 2 * size_t{x};
    out[j] = std::hypot(platform::gpu::halfToFloat(t[0]), platform::gpu::halfToFloat(t[1]));
  }
}

// Differences of gradient magnitude count in full from this much on.
constexpr float kFullCostDifference = 0.25f;
constexpr uint32_t kMaxBandHeight = 1024;

void costMapGenerate(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* back = a.texture(0);
  const Texture* front = a.texture(1);
  Texture* map = a.texture(2);
  if (!back || !front || !map || back->pixelFormat() != PixelFormat::RG16Float ||
      front->pixelFormat() != PixelFormat::RG16Float || map->pixelFormat() != PixelFormat::RGBA16Unorm ||
      back->width() != front->width() || back->height() != front->height() || front->height() > kMaxBandHeight)
    return a.fail("costMapGenerate: needs two RG16Float derivatives of one size and an RGBA16Unorm cost map");
  if (rows.slice != 0 || rows.firstRow >= rows.endRow) return;
  const uint32_t w = front->width(), h = front->height(), columns = std::min(rows.width, map->width());
  const uint32_t end = std::min(rows.endRow, map->height());
  // Hypotheses are in texels of the 1024-wide level.
  const float scale = static_cast<float>(w) / ZVWarpDisplacement::kOverlapResolution;
  float f[kMaxBandHeight], b[kMaxBandHeight];
  for (uint32_t x = 0; x < columns; ++x) {
    const uint32_t fx = static_cast<uint32_t>(uint64_t{x} * w / map->width());
    magnitudes(*front, fx, f);
    magnitudes(*back, (w + w / 2 - fx) % w, b);
    for (uint32_t y = rows.firstRow; y < end; ++y) {
      const float d = scale * ZVWarpDisplacement::yDisp_to_fDisp(
                                  static_cast<int32_t>(y), ZVWarpDisplacement::kOverlapResolution,
                                  static_cast<int>(map->height()), ZVWarpDisplacement::kCloseDepthLimit,
                                  ZVWarpDisplacement::kFarDepthLimit);
      float sum = 0;
      uint32_t used = 0;
      for (uint32_t j = 0; j < h; ++j) {
        const float at = static_cast<float>(h - 1 - j) + d;  // the back band's row, upside down
        if (!(at >= 0) || at > static_cast<float>(h - 1)) continue;
        float other = b[0];
        if (h > 1) {
          const uint32_t i = std::min(static_cast<uint32_t>(at), h - 2);
          const float wgt = at - static_cast<float>(i);
          other = b[i] * (1 - wgt) + b[i + 1] * wgt;
        }
        sum += std::fabs(f[j] - other);
        ++used;
      }
      const float cost = used ? std::min(1.0f, sum / used / kFullCostDifference) : 1.0f;
      auto* texel = reinterpret_cast<uint16_t*>(map->row(y)) + 4 * size_t{x};
      texel[0] = static_cast<uint16_t>(std::lround(cost * 65535.0f));
      texel[1] = texel[2] = 0;
      texel[3] = 65535;
    }
  }
}

// The integral of one component of the pairs from column 0 to a (any real, the ring repeating).
float ringIntegral(const Uniforms& u, int component, double a) {
  const int w = ZVWarpDisplacement::kCostMapWidth;
  const float* sums = component == 0 ? u.horizontalSums : u.verticalSums;
  const double turns = std::floor(a / w);
  double t = a - turns * w;
  int i = static_cast<int>(t);
  if (i >= w) i = w - 1;
  const double before = i > 0 ? sums[i - 1] : 0.0;
  return static_cast<float>(turns * sums[w - 1] + before + u.pairs[i][component] * (t - i));
}

void warpDisplacementMapGenerate(const ArgumentTable& a, const ComputeRows& rows) {
  Texture* destination = a.texture(0);
  const Uniforms* u = a.as<Uniforms>(0);
  if (!destination || destination->pixelFormat() != PixelFormat::RG32Float || !u)
    return a.fail("warpDisplacementMapGenerate: needs an RG32Float destination and the displacement uniforms");
  uint32_t width, end;
  if (!clipRows(rows, *destination, width, end)) return;
  const int w = ZVWarpDisplacement::kCostMapWidth;
  const int lastRow = static_cast<int>(destination->height()) - 1;
  for (uint32_t r = rows.firstRow; r < end; ++r) {
    // The seam row, hW / 2, is the texture's last row whatever the header says.
    const double y = u->halfWidth / 2 - lastRow + static_cast<int>(r);
    const double fade = lastRow > 0 ? static_cast<double>(r) / lastRow : 1.0;
    double half = ZVWarpDisplacement::computeSumHalfSizeWithY(y, u->halfWidth, u->sumHalfSizeFactor, u->aspectRatio);
    if (!(half > 0)) half = 0.5;
    half = std::min(half, w / 2.0);
    auto* out = reinterpret_cast<float*>(destination->row(r));
    for (uint32_t x = 0; x < width; ++x) {
      const double c = (x + 0.5) * w / destination->width();
      for (int k = 0; k < 2; ++k) {
        const double mean = (ringIntegral(*u, k, c + half) - ringIntegral(*u, k, c - half)) / (2 * half);
        out[2 * x + k] = static_cast<float>(fade * mean);
      }
    }
  }
}

void computeDisplacementMap(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* primary = a.texture(0);
  Texture* destination = a.texture(1);
  const Uniforms* u = a.as<Uniforms>(0);
  if (!primary || !destination || !u || primary->pixelFormat() != destination->pixelFormat())
    return a.fail("computeDisplacementMap: needs a primary and a destination of one format and the displacement uniforms");
  uint32_t width, end;
  if (!clipRows(rows, *destination, width, end)) return;
  const size_t bytes = platform::gpu::bytesPerPixel(destination->pixelFormat());
  const int w = ZVWarpDisplacement::kCostMapWidth;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    uint8_t* out = destination->row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const auto& pair = u->pairs[static_cast<size_t>(uint64_t{x} * w / destination->width())];
      const float sx = (x + 0.5f) / destination->width() - pair[0];
      const float sy = (y + 0.5f) / destination->height() - pair[1];
      const uint32_t px = zv_shaders::texelIndex(sx, primary->width()), py = zv_shaders::texelIndex(sy, primary->height());
      std::memcpy(out + bytes * x, primary->row(py) + bytes * px, bytes);
    }
  }
}

void computeSheerMap(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* luma = a.texture(0);
  Texture* destination = a.texture(1);
  if (!luma || luma->pixelFormat() != PixelFormat::R8Unorm || !zv_shaders::isRGBA8(destination))
    return a.fail("computeSheerMap: needs an R8Unorm Y plane and an 8-bit RGBA destination");
  uint32_t width, end;
  if (!clipRows(rows, *destination, width, end)) return;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const uint8_t* in = luma->row(static_cast<uint32_t>(uint64_t{y} * luma->height() / destination->height()));
    uint8_t* out = destination->row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t v = in[uint64_t{x} * luma->width() / destination->width()];
      out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
      out[4 * x + 3] = 255;
    }
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kWarpFunctions(
    kZVShaderLibraryBundle,
    {
        Function::kernel("overlapCreator", overlapCreator),
        Function::kernel("overlapCreatorYUV", overlapCreatorYUV),
        Function::kernel("imageDerivative", imageDerivative),
        Function::kernel("costMapGenerate", costMapGenerate),
        Function::kernel("warpDisplacementMapGenerate", warpDisplacementMapGenerate),
        Function::kernel("computeDisplacementMap", computeDisplacementMap),
        Function::kernel("computeSheerMap", computeSheerMap),
    });

}  // namespace
