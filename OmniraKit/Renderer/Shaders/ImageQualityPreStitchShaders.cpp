// The image-quality passes over the two fisheye images before they are stitched.
//
// Exposure compensation ("yCbCrExposureCompIQ8", "rgbExposureCompIQ8"): each destination texel
// (RGBA16Unorm, the input's size or smaller) takes the input texel under its centre, turns it to
// linear light through a tone curve (the flat-inverse curve for Y/CbCr video, which the camera
// records in its flat profile; the sRGB-inverse curve for RGB photos) and applies the lens's
// local exposure compensation from its 20-byte image-parameter record: the radial gain c of the
// source pixel's distance from the image-circle centre, brightening (c > 1.0) by scaling,
// darkening by the desaturation curve of the brightest channel, all in the library's integer
// arithmetic.
//
// The statistics image ("eacStatsImageGenerate"): the sphere as six cube faces in three columns
// by two rows (face 3·row + column, of the cube geometry of CubeMapGeometry.h), each texel the
// exposure-compensated lens whose axis is nearer its direction, sampled bilinearly; a direction
// neither lens sees is transparent black.
//
// The colour chain of the cube passes ("fragmentShaderFishEyeToCubeIQ8…") and of the
// projection passes ("fishEyeToProjectionIQ8…", an equirectangular destination): the lens's
// exposure-compensated image sampled bilinearly at the direction, the white-balance scales and
// colour matrix, in the tone-mapping variants the black point taken out of each channel and
// the gain of the tone-mapping LUT times the static tone mapping at the result's luma, then the
// blend of the two 3-D LUTs and the RGB tone curve for display. The warp variants move the
// direction by the seam displacement texture (1024 columns round the lens's ring by 65 rows up
// to the 90° circle, pairs of fractions of the warp band's width and height): each lens takes
// half of the displacement, the front lens backwards and the back lens forwards. Output is 8-bit
// colour, opaque where the lens sees the direction and transparent black elsewhere.
//
// Each function takes whole rows, stays inside its destination and fails its command buffer on
// a missing or wrongly formatted texture, a missing record or a lens record of unknown length.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/IQColourChain.h"
#include "OmniraKit/Renderer/Shaders/LocalExposure.h"
#include "OmniraKit/Renderer/Shaders/SeamWarp.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/Shaders/TexelSampling.h"
#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;
using zv_shaders::ToneCurve;

constexpr double kTwoPi = 6.283185307179586;

bool isRGBA16(const Texture* t) { return t && t->pixelFormat() == PixelFormat::RGBA16Unorm; }
const uint16_t* row16(const Texture& t, uint32_t y) { return reinterpret_cast<const uint16_t*>(t.row(y)); }
uint16_t* row16(Texture& t, uint32_t y) { return reinterpret_cast<uint16_t*>(t.row(y)); }

// ---- exposure compensation ----

// The exposure pass over a source given as 8-bit RGB (`rgb`) or Y and CbCr planes.
void exposure(const ArgumentTable& a, const ComputeRows& rows, const Texture* rgb, const Texture* luma,
              const Texture* chroma, Texture* destination, const Texture* curveTexture, const char* name) {
  const bool planes = rgb == nullptr;
  const bool sourceOk = planes ? luma && chroma && luma->pixelFormat() == PixelFormat::R8Unorm &&
                                     chroma->pixelFormat() == PixelFormat::RG8Unorm
                               : zv_shaders::isColour8(rgb);
  const auto* params = a.as<ZVIQImageParamsBufferLayout>(1);
  const ToneCurve curve = ToneCurve::of(curveTexture);
  if (!sourceOk || !isRGBA16(destination) || !params || !curve)
    return a.fail(std::string(name) +
                  ": needs 8-bit input, an RGBA16Unorm destination, the tone curves and the image parameters");
  uint32_t width, end;
  if (!zv_shaders::clipRows(rows, *destination, width, end)) return;
  const Texture& source = planes ? *luma : *rgb;
  const uint32_t sw = source.width(), sh = source.height(), dw = destination->width(), dh = destination->height();
  const bool bgr = !planes && rgb->pixelFormat() == PixelFormat::BGRA8Unorm;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const uint32_t sy = zv_shaders::underCentre(y, dh, sh);
    uint16_t* out = row16(*destination, y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = zv_shaders::underCentre(x, dw, sw);
      uint8_t texel[4];
      if (planes) {
        const uint8_t* c = chroma->row(std::min(sy / 2, chroma->height() - 1)) + 2 * size_t{std::min(sx / 2, chroma->width() - 1)};
        zv_shaders::ycbcrToRGBA(luma->row(sy)[sx], c[0], c[1], false, texel);
      } else {
        const uint8_t* p = rgb->row(sy) + 4 * size_t{sx};
        texel[0] = p[bgr ? 2 : 0];
        texel[1] = p[1];
        texel[2] = p[bgr ? 0 : 2];
      }
      uint32_t v[3] = {zv_shaders::linear16(curve, texel[0]), zv_shaders::linear16(curve, texel[1]),
                       zv_shaders::linear16(curve, texel[2])};
      zv_shaders::compensateExposure(*params, sx, sy, v);
      out[4 * x] = static_cast<uint16_t>(v[0]);
      out[4 * x + 1] = static_cast<uint16_t>(v[1]);
      out[4 * x + 2] = static_cast<uint16_t>(v[2]);
      out[4 * x + 3] = 65535;
    }
  }
}

void yCbCrExposureComp(const ArgumentTable& a, const ComputeRows& rows) {
  exposure(a, rows, nullptr, a.texture(0), a.texture(1), a.texture(2), a.texture(3), "yCbCrExposureCompIQ8");
}
void rgbExposureComp(const ArgumentTable& a, const ComputeRows& rows) {
  exposure(a, rows, a.texture(0), nullptr, nullptr, a.texture(1), a.texture(3), "rgbExposureCompIQ8");
}

// ---- lenses ----

std::optional<ZVFisheyeLensProjection> lensOf(std::span<const uint8_t> record, uint32_t width, uint32_t height) {
  return ZVFisheyeLensProjection::ofRecord(record, width, height);
}

// A bilinear sample of an RGBA16Unorm image at pixel position (x, y), as floats in [0, 1].
void sample16(const Texture& t, double x, double y, float out[3]) {
  const double px = std::clamp(x - 0.5, 0.0, static_cast<double>(t.width() - 1));
  const double py = std::clamp(y - 0.5, 0.0, static_cast<double>(t.height() - 1));
  const auto x0 = static_cast<uint32_t>(px), y0 = static_cast<uint32_t>(py);
  const uint32_t x1 = std::min(x0 + 1, t.width() - 1), y1 = std::min(y0 + 1, t.height() - 1);
  const auto fx = static_cast<float>(px - x0), fy = static_cast<float>(py - y0);
  const uint16_t *r0 = row16(t, y0), *r1 = row16(t, y1);
  for (int c = 0; c < 3; ++c) {
    const float top = r0[4 * x0 + c] * (1 - fx) + r0[4 * x1 + c] * fx;
    const float bottom = r1[4 * x0 + c] * (1 - fx) + r1[4 * x1 + c] * fx;
    out[c] = (top * (1 - fy) + bottom * fy) / 65535.0f;
  }
}

std::array<double, 3> unit(platform::simd_float3 v) {
  const double n = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

uint16_t to16(float v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); }

void eacStatsImageGenerate(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture *front = a.texture(0), *back = a.texture(1);
  Texture* destination = a.texture(2);
  if (!isRGBA16(front) || !isRGBA16(back) || !isRGBA16(destination))
    return a.fail("eacStatsImageGenerate: needs RGBA16Unorm lens images and destination");
  const auto frontLens = lensOf(a.bytes(0), front->width(), front->height());
  const auto backLens = lensOf(a.bytes(1), back->width(), back->height());
  if (!frontLens || !backLens) return a.fail("eacStatsImageGenerate: needs two 68- or 104-byte lens records");
  uint32_t width, end;
  if (!zv_shaders::clipRows(rows, *destination, width, end)) return;
  const uint32_t faceW = std::max(1u, destination->width() / 3), faceH = std::max(1u, destination->height() / 2);
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const uint32_t faceRow = std::min(y / faceH, 1u);
    const float t = zv_shaders::faceCoordinate(y - faceRow * faceH, faceH);
    uint16_t* out = row16(*destination, y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t column = std::min(x / faceW, 2u);
      const auto d = unit(zv_shaders::cubeFaceDirection(3 * faceRow + column,
                                                        zv_shaders::faceCoordinate(x - column * faceW, faceW), t));
      const bool useFront = frontLens->axisCosine(d) >= backLens->axisCosine(d);
      const ZVFisheyeLensProjection& lens = useFront ? *frontLens : *backLens;
      double sx, sy;
      float c[3] = {0, 0, 0};
      const bool seen = lens.project(d, sx, sy);
      if (seen) sample16(useFront ? *front : *back, sx, sy, c);
      for (int k = 0; k < 3; ++k) out[4 * x + k] = to16(c[k]);
      out[4 * x + 3] = seen ? 65535 : 0;
    }
  }
}

// ---- the colour chain ----

// Where each argument of a colour-chain pass is bound.
struct Layout {
  int input, destination, warp, gtm, left, right, rgbCurve, colourCurve, staticCurve;
  int awb, luma, blackpoint, weights, calibration, front;
};

struct Chain : zv_shaders::IQColourChain {
  const Texture* input = nullptr;
  const Texture* warp = nullptr;
  bool front = true;
  std::optional<ZVFisheyeLensProjection> lens;

  // The arguments of `layout`; false with the reason written when one is missing.
  bool read(const ArgumentTable& a, const Layout& l, std::string& reason) {
    input = a.texture(l.input);
    left = a.texture(l.left);
    right = a.texture(l.right);
    rgbCurve = ToneCurve::of(a.texture(l.rgbCurve));
    awb = a.as<ZVAWBAndColorCorrection>(l.awb);
    const auto* w = a.as<float[2]>(l.weights);
    weights = w ? *w : nullptr;
    if (!isRGBA16(input)) return reason = "an RGBA16Unorm lens image", false;
    if (!zv_shaders::isLut3D(left) || !zv_shaders::isLut3D(right) || !weights)
      return reason = "two 3-D RGBA16Unorm LUTs and their weights", false;
    if (!awb) return reason = "the 80-byte white-balance record", false;
    lens = lensOf(a.bytes(l.calibration), input->width(), input->height());
    if (!lens) return reason = "a 68- or 104-byte lens record", false;
    if (l.gtm >= 0) {
      gtm = true;
      gtmLut = ToneCurve::of(a.texture(l.gtm));
      staticCurve = ToneCurve::of(a.texture(l.staticCurve));
      const auto* lc = a.as<float[3]>(l.luma);
      const auto* bp = a.as<float[3]>(l.blackpoint);
      luma = lc ? *lc : nullptr;
      blackpoint = bp ? *bp : nullptr;
      if (!gtmLut || !luma || !blackpoint) return reason = "the tone-mapping LUT, luma coefficients and black points", false;
    }
    if (l.warp >= 0) {
      warp = a.texture(l.warp);
      const auto* flag = a.as<uint8_t>(l.front);
      if (!zv_shaders::isWarpTexture(warp) || !flag)
        return reason = "an RG32Float warp texture and the front flag", false;
      front = *flag != 0;
    }
    return true;
  }

  // The display colour of direction d into `out` (RGBA or BGRA); false when the lens does not see it.
  bool colour(const std::array<double, 3>& direction, bool bgra, uint8_t* out) const {
    const std::array<double, 3> d = warp ? zv_shaders::seamWarped(*lens, *warp, front, direction) : direction;
    double sx, sy;
    if (!lens->project(d, sx, sy)) {
      std::memset(out, 0, 4);
      return false;
    }
    float c[3];
    sample16(*input, sx, sy, c);
    apply8(c, bgra, out);
    return true;
  }
};

void toCube(const ArgumentTable& a, const FragmentRows& rows, const Layout& layout, const char* name) {
  Chain chain;
  std::string reason;
  if (!chain.read(a, layout, reason)) return a.fail(std::string(name) + ": needs " + reason);
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    if (!zv_shaders::isColour8(target.texture)) return a.fail(std::string(name) + ": needs an 8-bit colour target");
    const bool bgra = target.texture->pixelFormat() == PixelFormat::BGRA8Unorm;
    const uint32_t w = target.texture->width(), h = target.texture->height();
    for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, h); ++y) {
      uint8_t* o = target.row(y);
      const float t = zv_shaders::faceCoordinate(y, h);
      for (uint32_t x = 0; x < w; ++x)
        chain.colour(unit(zv_shaders::cubeFaceDirection(target.slice, zv_shaders::faceCoordinate(x, w), t)), bgra,
                     o + 4 * x);
    }
  }
}

void toProjection(const ArgumentTable& a, const ComputeRows& rows, const Layout& layout, const char* name) {
  Chain chain;
  std::string reason;
  Texture* destination = a.texture(layout.destination);
  if (!zv_shaders::isColour8(destination)) return a.fail(std::string(name) + ": needs an 8-bit colour destination");
  if (!chain.read(a, layout, reason)) return a.fail(std::string(name) + ": needs " + reason);
  uint32_t width, end;
  if (!zv_shaders::clipRows(rows, *destination, width, end)) return;
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  const uint32_t w = destination->width(), h = destination->height();
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const double lat = kTwoPi / 4 - (y + 0.5) / h * (kTwoPi / 2);
    uint8_t* o = destination->row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const double lon = (x + 0.5) / w * kTwoPi - kTwoPi / 2;
      chain.colour({std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)}, bgra, o + 4 * x);
    }
  }
}

// Binding layouts: textures, then buffers; −1 where a variant has none.
constexpr Layout kCubeGTM{0, -1, -1, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, -1};
constexpr Layout kCubeGTMWarp{0, -1, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5};
constexpr Layout kCube{0, -1, -1, -1, 1, 2, 3, 4, -1, 0, -1, -1, 1, 2, -1};
constexpr Layout kCubeWarp{0, -1, 1, -1, 2, 3, 4, 5, -1, 0, -1, -1, 1, 2, 3};
constexpr Layout kProjectionGTM{0, 1, -1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, -1};
constexpr Layout kProjectionGTMWarp{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5};
constexpr Layout kProjection{0, 1, -1, -1, 2, 3, 4, 5, -1, 0, -1, -1, 1, 2, -1};
constexpr Layout kProjectionWarp{0, 1, 2, -1, 3, 4, 5, 6, -1, 0, -1, -1, 1, 2, 3};

#define ZV_CUBE(fn, layout) \
  Function::fragment(fn, [](const ArgumentTable& a, const FragmentRows& r) { toCube(a, r, layout, fn); })
#define ZV_PROJECTION(fn, layout) \
  Function::kernel(fn, [](const ArgumentTable& a, const ComputeRows& r) { toProjection(a, r, layout, fn); })

const platform::gpu::ShaderLibraryRegistry::Registration kImageQualityPreStitchFunctions(
    kZVShaderLibraryBundle, {
                                Function::kernel("yCbCrExposureCompIQ8", yCbCrExposureComp),
                                Function::kernel("rgbExposureCompIQ8", rgbExposureComp),
                                Function::kernel("eacStatsImageGenerate", eacStatsImageGenerate),
                                ZV_CUBE("fragmentShaderFishEyeToCubeIQ8GTM", kCubeGTM),
                                ZV_CUBE("fragmentShaderFishEyeToCubeIQ8GTMWarp", kCubeGTMWarp),
                                ZV_CUBE("fragmentShaderFishEyeToCubeIQ8", kCube),
                                ZV_CUBE("fragmentShaderFishEyeToCubeIQ8Warp", kCubeWarp),
                                ZV_PROJECTION("fishEyeToProjectionIQ8GTM", kProjectionGTM),
                                ZV_PROJECTION("fishEyeToProjectionIQ8GTMWarp", kProjectionGTMWarp),
                                ZV_PROJECTION("fishEyeToProjectionIQ8", kProjection),
                                ZV_PROJECTION("fishEyeToProjectionIQ8Warp", kProjectionWarp),
                            });

#undef ZV_CUBE
#undef ZV_PROJECTION

}  // namespace
