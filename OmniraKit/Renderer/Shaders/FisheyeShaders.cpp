// The fisheye projections: the image of one lens (a whole frame, or one half of a side-by-side
// frame: the front lens on the left, the back lens on the right) onto the six faces of a cube
// target or onto an equirectangular destination, from the lens's calibration record in buffer
// 0. The record's length says its version: 68 bytes a version 2 record over its calibration
// image, 104 bytes a version 1 record over the lens's whole region. Input is 8-bit RGBA or BGRA,
// or full-range Y/CbCr 4:2:0 planes (an 8-bit luma plane and a two-channel chroma plane of half
// its size). Each output texel samples the lens bilinearly (footprints kept inside the lens's
// region) with opaque alpha; a direction outside the lens's image gives transparent black, for
// the blend's mask to pass over. Directions follow the cube geometry of CubeMapGeometry.h.
//
// The image-quality projections onto an equirectangular destination ("fishEyeToEquirectangularSingle"
// from Y/CbCr planes, "fishEyeToEquirectangularPhoto" from RGB, their lens record in buffer 1 and 0)
// are the plain projections; with their useIQA byte set each channel of a texel is also turned to
// linear light through the tone-curve LUT, compensated for the lens's local exposure at its source
// pixel (the 20-byte image-parameter record, as the exposure pass of the image-quality chain does)
// and turned back through the forward tone-curve LUT. The warp forms ("fishEyeToEquirectangularRGBWarp",
// "…RGBWarpExtraLut", "…YUVWarp") first move each direction by the seam warp of their front or back
// lens (SeamWarp.h); the RGB warp form, which has no forward curve to return to display with, is
// the warped plain projection.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/KeptTables.h"
#include "OmniraKit/Renderer/Shaders/LocalExposure.h"
#include "OmniraKit/Renderer/Shaders/SeamWarp.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

// The lens the arguments describe: its record in buffer `calibration`, which half of a side-by-side
// frame of `width` × `height` (the front flag a byte in buffer 1), or the whole frame.
std::optional<ZVFisheyeLensProjection> lensOf(const ArgumentTable& a, uint32_t width, uint32_t height,
                                              bool sideBySide, size_t calibration = 0) {
  const std::span<const uint8_t> record = a.bytes(calibration);
  bool front = true;
  if (sideBySide) {
    const uint8_t* flag = a.as<uint8_t>(1);
    front = flag && *flag;
  }
  const int64_t regionWidth = sideBySide ? width / 2 : width;
  const int64_t regionX = sideBySide && !front ? regionWidth : 0;
  if (regionWidth < 2 || height < 2) return std::nullopt;
  if (record.size() == sizeof(LensCalibrationV2)) {
    LensCalibrationV2 v2;
    std::memcpy(&v2, record.data(), sizeof(v2));
    return ZVFisheyeLensProjection(ZVFisheyeLensModel::fromV2(v2, 0, regionX, regionWidth, height));
  }
  if (record.size() == sizeof(LensCalibrationV1)) {
    LensCalibrationV1 v1;
    std::memcpy(&v1, record.data(), sizeof(v1));
    ZVFisheyeLensModel lens = ZVFisheyeLensModel::fromV1(v1, 0, regionWidth, height);
    lens.regionX = regionX;
    return ZVFisheyeLensProjection(lens);
  }
  return std::nullopt;
}

// Bilinear weights and texels along one axis, kept inside [first, first + size).
struct Tap {
  int64_t i0, i1;
  float f;
};
Tap tap(double position, int64_t first, int64_t size) {
  const double p = std::clamp(position - 0.5, static_cast<double>(first), static_cast<double>(first + size - 1));
  const auto i0 = static_cast<int64_t>(std::floor(p));
  const int64_t i1 = std::min(i0 + 1, first + size - 1);
  return {i0, i1, static_cast<float>(p - static_cast<double>(i0))};
}

// One bilinear sample of `channels` 8-bit channels, at pixel position (x, y) of a region.
void sample(const Texture& t, size_t channels, double x, double y, int64_t regionX, int64_t regionWidth,
            int64_t regionHeight, float* out) {
  const Tap tx = tap(x, regionX, regionWidth), ty = tap(y, 0, regionHeight);
  const uint8_t* r0 = t.row(static_cast<uint32_t>(ty.i0));
  const uint8_t* r1 = t.row(static_cast<uint32_t>(ty.i1));
  for (size_t c = 0; c < channels; ++c) {
    const float top = r0[tx.i0 * channels + c] * (1 - tx.f) + r0[tx.i1 * channels + c] * tx.f;
    const float bottom = r1[tx.i0 * channels + c] * (1 - tx.f) + r1[tx.i1 * channels + c] * tx.f;
    out[c] = top * (1 - ty.f) + bottom * ty.f;
  }
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// The lens's source: an RGB image, or the two planes of a Y/CbCr one.
struct Source {
  const Texture* rgb = nullptr;
  const Texture* luma = nullptr;
  const Texture* chroma = nullptr;

  bool valid() const {
    if (rgb) return zv_shaders::isColour8(rgb);
    return luma && chroma && luma->pixelFormat() == PixelFormat::R8Unorm &&
           chroma->pixelFormat() == PixelFormat::RG8Unorm && chroma->width() * 2 >= luma->width() &&
           chroma->height() * 2 >= luma->height();
  }
  uint32_t width() const { return rgb ? rgb->width() : luma->width(); }
  uint32_t height() const { return rgb ? rgb->height() : luma->height(); }

  // The texel for direction d into `out` in the destination's channel order; false (transparent
  // black) where the lens does not see d, else the source pixel position in `sx`, `sy`.
  bool texel(const ZVFisheyeLensProjection& lens, const std::array<double, 3>& d, bool bgraOut, uint8_t* out,
             double& sx, double& sy) const {
    if (!lens.project(d, sx, sy)) {
      std::memset(out, 0, 4);
      return false;
    }
    const ZVFisheyeLensModel& m = lens.lens();
    if (rgb) {
      float v[4];
      sample(*rgb, 4, sx, sy, m.regionX, m.regionWidth, m.regionHeight, v);
      const bool swap = (rgb->pixelFormat() == PixelFormat::BGRA8Unorm) != bgraOut;
      out[0] = toByte(v[swap ? 2 : 0]);
      out[1] = toByte(v[1]);
      out[2] = toByte(v[swap ? 0 : 2]);
      out[3] = 255;
      return true;
    }
    float y = 0, cbcr[2];
    sample(*luma, 1, sx, sy, m.regionX, m.regionWidth, m.regionHeight, &y);
    sample(*chroma, 2, sx / 2, sy / 2, m.regionX / 2, std::max<int64_t>(m.regionWidth / 2, 1),
           std::max<int64_t>(m.regionHeight / 2, 1), cbcr);
    zv_shaders::ycbcrToRGBA(toByte(y), toByte(cbcr[0]), toByte(cbcr[1]), bgraOut, out);
    return true;
  }
  void texel(const ZVFisheyeLensProjection& lens, const std::array<double, 3>& d, bool bgraOut, uint8_t* out) const {
    double sx, sy;
    texel(lens, d, bgraOut, out, sx, sy);
  }
};

// The image-quality corrections of a projected texel: linear light through `toLinear`, the lens's
// exposure compensation at its source pixel, back through `forward`.
struct ExposureCorrection {
  zv_shaders::ToneCurve toLinear, forward;
  const ZVIQImageParamsBufferLayout* params = nullptr;

  void apply(double sx, double sy, bool bgra, uint8_t* texel) const {
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    uint32_t v[3] = {zv_shaders::linear16(toLinear, texel[r]), zv_shaders::linear16(toLinear, texel[1]),
                     zv_shaders::linear16(toLinear, texel[b])};
    // Sample positions are pixel edges plus a half; the record's centre is in pixel indices.
    zv_shaders::compensateExposure(*params, sx - 0.5, sy - 0.5, v);
    const auto back = [&](uint32_t l) { return toByte(forward.apply(static_cast<float>(l) / 65535.0f) * 255.0f); };
    texel[r] = back(v[0]);
    texel[1] = back(v[1]);
    texel[b] = back(v[2]);
  }
};

std::array<double, 3> unit(platform::simd_float3 v) {
  const double n = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// Where each texel of a lens's cube reads its image: the bilinear taps of every face texel, worked
// out once per lens, source size and face size (as a remap table is), row by row the first time a
// pass draws that row, then shared by every later frame. Two lenses' cubes are kept.
struct CubeTap {
  uint16_t x0 = 0, y0 = 0;  // the first texel
  uint8_t fx = 0, fy = 0;   // weights of the second, in 1/256
  uint8_t dx = 0, dy = 0;   // the second texel's step, 0 or 1; 2 in dx: no image point
};
static_assert(sizeof(CubeTap) == 8);

// The first texel and the weight of the next one along an axis; a weight that rounds to a whole
// texel moves to that texel.
void axisTap(const Tap& t, uint16_t& first, uint8_t& weight, uint8_t& step) {
  auto w = std::lround(t.f * 256);
  int64_t i0 = t.i0;
  step = static_cast<uint8_t>(t.i1 - t.i0);
  if (w >= 256) i0 += step, w = 0, step = 0;
  first = static_cast<uint16_t>(i0);
  weight = static_cast<uint8_t>(w);
}

CubeTap cubeTap(double x, double y, int64_t regionX, int64_t regionWidth, int64_t regionHeight) {
  CubeTap c;
  axisTap(tap(x, regionX, regionWidth), c.x0, c.fx, c.dx);
  axisTap(tap(y, 0, regionHeight), c.y0, c.fy, c.dy);
  return c;
}

CubeTap noImagePoint() {
  CubeTap c;
  c.dx = 2;
  return c;
}

class CubeTaps {
 public:
  struct Key {
    std::vector<uint8_t> record;
    uint32_t width, height, face;
    bool sideBySide, front, yCbCr;
    bool operator==(const Key&) const = default;
  };

  CubeTaps(Key key, const ZVFisheyeLensProjection& lens)
      : key_(std::move(key)),
        lens_(lens),
        taps_(6 * size_t{key_.face} * key_.face),
        chroma_(key_.yCbCr ? taps_.size() : 0),
        rows_(new std::atomic<uint8_t>[6 * size_t{key_.face}]) {
    for (size_t i = 0; i < 6 * size_t{key_.face}; ++i) rows_[i].store(0, std::memory_order_relaxed);
  }
  const Key& key() const { return key_; }

  // The taps of row y of `face`, or none while another thread is still working them out.
  const CubeTap* row(uint32_t face, uint32_t y, const CubeTap** chroma) {
    const size_t index = size_t{face} * key_.face + y;
    std::atomic<uint8_t>& state = rows_[index];
    uint8_t expected = 0;
    if (state.load(std::memory_order_acquire) != 2) {
      if (!state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return nullptr;
      build(face, y);
      state.store(2, std::memory_order_release);
    }
    *chroma = key_.yCbCr ? &chroma_[index * key_.face] : nullptr;
    return &taps_[index * key_.face];
  }

  static std::shared_ptr<CubeTaps> of(Key key, const ZVFisheyeLensProjection& lens) {
    // The two lenses of one source at one face size (8 bytes a texel, twice for Y/CbCr).
    static zv_shaders::KeptTables<CubeTaps, 2> kept;
    return kept.of(key, [&] { return std::make_shared<CubeTaps>(std::move(key), lens); });
  }

 private:
  void build(uint32_t face, uint32_t y) {
    const uint32_t n = key_.face;
    const ZVFisheyeLensModel& m = lens_.lens();
    const float t = zv_shaders::faceCoordinate(y, n);
    CubeTap* out = &taps_[(size_t{face} * n + y) * n];
    CubeTap* chroma = key_.yCbCr ? &chroma_[(size_t{face} * n + y) * n] : nullptr;
    for (uint32_t x = 0; x < n; ++x) {
      const platform::simd_float3 v = zv_shaders::cubeFaceDirection(face, zv_shaders::faceCoordinate(x, n), t);
      const double l = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
      double sx = 0, sy = 0;
      if (!lens_.project({v.x / l, v.y / l, v.z / l}, sx, sy)) {
        out[x] = noImagePoint();
        continue;
      }
      out[x] = cubeTap(sx, sy, m.regionX, m.regionWidth, m.regionHeight);
      if (chroma)
        chroma[x] = cubeTap(sx / 2, sy / 2, m.regionX / 2, std::max<int64_t>(m.regionWidth / 2, 1),
                            std::max<int64_t>(m.regionHeight / 2, 1));
    }
  }

  Key key_;
  ZVFisheyeLensProjection lens_;
  std::vector<CubeTap> taps_, chroma_;
  std::unique_ptr<std::atomic<uint8_t>[]> rows_;
};

// Channel c of the bilinear sample at a tap, from texels of `bytes` bytes.
inline uint32_t tapped(const Texture& t, const CubeTap& k, size_t bytes, size_t c) {
  const uint8_t* r0 = t.row(k.y0);
  const uint8_t* r1 = t.row(k.y0 + k.dy);
  const size_t a = size_t{k.x0} * bytes + c, b = (size_t{k.x0} + k.dx) * bytes + c;
  const uint32_t top = r0[a] * (256u - k.fx) + r0[b] * k.fx;
  const uint32_t bottom = r1[a] * (256u - k.fx) + r1[b] * k.fx;
  return (top * (256u - k.fy) + bottom * k.fy + 32768u) >> 16;
}

// One row of a face from its taps.
void tappedRow(const Source& source, const CubeTap* taps, const CubeTap* chromaTaps, uint32_t width, bool bgra,
               uint8_t* out) {
  if (source.rgb) {
    const bool swap = (source.rgb->pixelFormat() == PixelFormat::BGRA8Unorm) != bgra;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      const CubeTap& k = taps[x];
      if (k.dx > 1) {
        std::memset(out, 0, 4);
        continue;
      }
      const uint32_t c0 = tapped(*source.rgb, k, 4, 0), c1 = tapped(*source.rgb, k, 4, 1),
                     c2 = tapped(*source.rgb, k, 4, 2);
      out[0] = static_cast<uint8_t>(swap ? c2 : c0);
      out[1] = static_cast<uint8_t>(c1);
      out[2] = static_cast<uint8_t>(swap ? c0 : c2);
      out[3] = 255;
    }
    return;
  }
  for (uint32_t x = 0; x < width; ++x, out += 4) {
    const CubeTap& k = taps[x];
    if (k.dx > 1) {
      std::memset(out, 0, 4);
      continue;
    }
    zv_shaders::ycbcrToRGBA(static_cast<uint8_t>(tapped(*source.luma, k, 1, 0)),
                            static_cast<uint8_t>(tapped(*source.chroma, chromaTaps[x], 2, 0)),
                            static_cast<uint8_t>(tapped(*source.chroma, chromaTaps[x], 2, 1)), bgra, out);
  }
}

// Six cube faces of the render targets.
void toCube(const ArgumentTable& a, const FragmentRows& rows, const Source& source, bool sideBySide,
            const char* name) {
  if (!source.valid()) return a.fail(std::string(name) + ": needs an 8-bit RGB image or Y/CbCr 4:2:0 planes");
  const auto lens = lensOf(a, source.width(), source.height(), sideBySide);
  if (!lens) return a.fail(std::string(name) + ": needs a 68- or 104-byte lens calibration record");
  const std::span<const uint8_t> record = a.bytes(0);
  const uint8_t* flag = a.as<uint8_t>(1);
  std::shared_ptr<CubeTaps> taps;
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    if (!zv_shaders::isColour8(target.texture)) return a.fail(std::string(name) + ": needs an 8-bit colour target");
    const bool bgra = target.texture->pixelFormat() == PixelFormat::BGRA8Unorm;
    const uint32_t w = target.texture->width(), h = target.texture->height();
    // Square faces up to the taps' reach read their taps; any other target works each texel out.
    const bool square = w == h && target.slice < 6 && source.width() <= 65535 && source.height() <= 65535;
    if (square && (!taps || taps->key().face != w))
      taps = CubeTaps::of({std::vector<uint8_t>(record.begin(), record.end()), source.width(), source.height(), w,
                           sideBySide, sideBySide && flag && *flag, source.rgb == nullptr},
                          *lens);
    for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, h); ++y) {
      uint8_t* o = target.row(y);
      const CubeTap* chroma = nullptr;
      if (const CubeTap* row = square ? taps->row(target.slice, y, &chroma) : nullptr) {
        tappedRow(source, row, chroma, w, bgra, o);
        continue;
      }
      const float t = zv_shaders::faceCoordinate(y, h);
      for (uint32_t x = 0; x < w; ++x)
        source.texel(*lens, unit(zv_shaders::cubeFaceDirection(target.slice, zv_shaders::faceCoordinate(x, w), t)),
                     bgra, o + 4 * x);
    }
  }
}

// Rows of an equirectangular destination: longitude −180° at the left edge, latitude +90° at the top.
void toEquirectangular(const ArgumentTable& a, const ComputeRows& grid, const Source& source, Texture* destination,
                       bool sideBySide, const char* name, size_t calibration = 0,
                       const ExposureCorrection* correction = nullptr, const Texture* warp = nullptr,
                       bool front = true) {
  if (!source.valid()) return a.fail(std::string(name) + ": needs an 8-bit RGB image or Y/CbCr 4:2:0 planes");
  if (!zv_shaders::isColour8(destination)) return a.fail(std::string(name) + ": needs an 8-bit colour destination");
  const auto lens = lensOf(a, source.width(), source.height(), sideBySide, calibration);
  if (!lens) return a.fail(std::string(name) + ": needs a 68- or 104-byte lens calibration record");
  if (grid.slice != 0) return;
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  const uint32_t w = destination->width(), h = destination->height();
  for (uint32_t y = grid.firstRow; y < std::min(grid.endRow, h); ++y) {
    const double lat = zv_shaders::kPi / 2 - (y + 0.5) / h * zv_shaders::kPi;
    uint8_t* o = destination->row(y);
    for (uint32_t x = 0; x < w; ++x) {
      const double lon = (x + 0.5) / w * 2 * zv_shaders::kPi - zv_shaders::kPi;
      double sx, sy;
      const std::array<double, 3> d = {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
      if (source.texel(*lens, warp ? zv_shaders::seamWarped(*lens, *warp, front, d) : d, bgra, o + 4 * x, sx, sy) &&
          correction)
        correction->apply(sx, sy, bgra, o + 4 * x);
    }
  }
}

void rgbToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {a.texture(0)}, false, "fragmentShaderFisheyeRGBFunctionV2CubeMap");
}
void yuvToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {nullptr, a.texture(0), a.texture(1)}, false, "fragmentShaderFisheyeYUVFunctionV2CubeMap");
}
void sideBySideRGBToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {a.texture(0)}, true, "fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap");
}
void sideBySideYUVToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {nullptr, a.texture(0), a.texture(1)}, true, "fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap");
}
void rgbToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {a.texture(0)}, a.texture(1), false, "testLimitedRGBFunction");
}
void yuvToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {nullptr, a.texture(0), a.texture(1)}, a.texture(2), false, "testLimitedYUVFunction");
}
void sideBySideRGBToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {a.texture(0)}, a.texture(1), true, "sideBySideFisheyeRGBFunctionV2");
}
void sideBySideYUVToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {nullptr, a.texture(0), a.texture(1)}, a.texture(2), true,
                    "sideBySideFisheyeYUVFunctionV2");
}

// Where an image-quality projection's arguments are bound; −1 where a form has none.
struct IQLayout {
  int warp, curves;                     // textures: the warp, the tone-curve LUT (forward LUT after it)
  int calibration, front, params, useIQA;  // buffers
};

void iqToEquirectangular(const ArgumentTable& a, const ComputeRows& rows, const Source& source, Texture* destination,
                         const IQLayout& l, const char* name) {
  const Texture* warp = l.warp >= 0 ? a.texture(l.warp) : nullptr;
  const uint8_t* front = l.front >= 0 ? a.as<uint8_t>(l.front) : nullptr;
  if (l.warp >= 0 && (!zv_shaders::isWarpTexture(warp) || !front))
    return a.fail(std::string(name) + ": needs an RG32Float warp texture and the front flag");
  const bool isFront = !front || *front;
  const uint8_t* useIQA = l.useIQA >= 0 ? a.as<uint8_t>(l.useIQA) : nullptr;
  if (!useIQA || !*useIQA)
    return toEquirectangular(a, rows, source, destination, false, name, l.calibration, nullptr, warp, isFront);
  const ExposureCorrection correction{zv_shaders::ToneCurve::of(a.texture(l.curves)),
                                      zv_shaders::ToneCurve::of(a.texture(l.curves + 1)),
                                      a.as<ZVIQImageParamsBufferLayout>(l.params)};
  if (!correction.toLinear || !correction.forward || !correction.params)
    return a.fail(std::string(name) + ": needs the two tone-curve LUTs and the 20-byte image parameters");
  toEquirectangular(a, rows, source, destination, false, name, l.calibration, &correction, warp, isFront);
}

#define ZV_IQ_PROJECTION(fn, source, destination, ...)                                       \
  Function::kernel(fn, [](const ArgumentTable& a, const ComputeRows& r) {                    \
    iqToEquirectangular(a, r, source, a.texture(destination), IQLayout{__VA_ARGS__}, fn);    \
  })

const platform::gpu::ShaderLibraryRegistry::Registration kFisheyeFunctions(
    kZVShaderLibraryBundle,
    {
        Function::fragment("fragmentShaderFisheyeRGBFunctionV2CubeMap", rgbToCube),
        Function::fragment("fragmentShaderFisheyeYUVFunctionV2CubeMap", yuvToCube),
        Function::fragment("fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap", sideBySideRGBToCube),
        Function::fragment("fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap", sideBySideYUVToCube),
        Function::kernel("testLimitedRGBFunction", rgbToEquirectangular),
        Function::kernel("testLimitedYUVFunction", yuvToEquirectangular),
        Function::kernel("testLimitedRGBFunctionV2", rgbToEquirectangular),
        Function::kernel("testLimitedYUVFunctionV2", yuvToEquirectangular),
        Function::kernel("sideBySideFisheyeRGBFunctionV2", sideBySideRGBToEquirectangular),
        Function::kernel("sideBySideFisheyeYUVFunctionV2", sideBySideYUVToEquirectangular),
        ZV_IQ_PROJECTION("fishEyeToEquirectangularSingle", (Source{nullptr, a.texture(0), a.texture(1)}), 2, -1, 3,
                         1, -1, 2, 3),
        ZV_IQ_PROJECTION("fishEyeToEquirectangularPhoto", (Source{a.texture(0)}), 1, -1, 2, 0, -1, 1, 2),
        ZV_IQ_PROJECTION("fishEyeToEquirectangularRGBWarp", (Source{a.texture(0)}), 2, 1, 3, 0, 1, 2, -1),
        ZV_IQ_PROJECTION("fishEyeToEquirectangularRGBWarpExtraLut", (Source{a.texture(0)}), 2, 1, 3, 0, 1, 2, 3),
        ZV_IQ_PROJECTION("fishEyeToEquirectangularYUVWarp", (Source{nullptr, a.texture(0), a.texture(1)}), 3, 2, 4,
                         1, 2, 3, 4),
    });

#undef ZV_IQ_PROJECTION

}  // namespace
