// The shader functions of EAC pictures (the cell layout and the overlap bands are those of
// CubeMapGeometry.h): the two tracks of a two-track recording drawn into the six faces of a cube,
// with or without overlap (then once for the front lens and once for the back, a one-byte flag in
// buffer 1, the three overlap scales in buffer 0); the overlapped tracks combined into one 3 × 2
// EAC picture (each half cell from its own lens, the bands dropped); and an equirectangular
// picture reprojected into a 3 × 2 EAC picture. Tracks are full-range Y/CbCr 4:2:0 planes (an R8
// luma and an RG8 chroma plane, textures 0 … 3: top Y, top CbCr, bottom Y, bottom CbCr) or 8-bit
// RGBA or BGRA textures (0 top, 1 bottom), read at the nearest texel. Each function takes whole
// rows, stays inside its destination and fails its command buffer on a missing texture, missing
// or unsound overlap scales, or a format it does not read.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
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
using zv_shaders::EACOverlapScales;

// The two tracks, in either form, and how to read one texel of them.
struct Tracks {
  const Texture *topY = nullptr, *topC = nullptr, *bottomY = nullptr, *bottomC = nullptr;
  const Texture *top = nullptr, *bottom = nullptr;

  // Texel (u, v) of the top or bottom track, written as 8-bit RGBA or BGRA.
  void read(bool isTop, float u, float v, bool bgra, uint8_t* out) const {
    if (top) {
      const Texture& track = isTop ? *top : *bottom;
      const uint8_t* p = track.row(zv_shaders::texelIndex(v, track.height())) +
                         4 * size_t{zv_shaders::texelIndex(u, track.width())};
      const bool swap = (track.pixelFormat() == PixelFormat::BGRA8Unorm) != bgra;
      out[0] = p[swap ? 2 : 0];
      out[1] = p[1];
      out[2] = p[swap ? 0 : 2];
      out[3] = p[3];
      return;
    }
    const Texture& luma = isTop ? *topY : *bottomY;
    const Texture& chroma = isTop ? *topC : *bottomC;
    const uint8_t* c =
        chroma.row(zv_shaders::texelIndex(v, chroma.height())) + 2 * size_t{zv_shaders::texelIndex(u, chroma.width())};
    zv_shaders::ycbcrToRGBA(luma.row(zv_shaders::texelIndex(v, luma.height()))[zv_shaders::texelIndex(u, luma.width())],
                            c[0], c[1], bgra, out);
  }
};

std::optional<Tracks> tracksOf(const ArgumentTable& a, bool yCbCr) {
  Tracks t;
  if (yCbCr) {
    if (!zv_shaders::yCbCrPlanes(a, 0, t.topY, t.topC) || !zv_shaders::yCbCrPlanes(a, 2, t.bottomY, t.bottomC))
      return std::nullopt;
  } else {
    t.top = a.texture(0);
    t.bottom = a.texture(1);
    if (!zv_shaders::isRGBA8(t.top) || !zv_shaders::isRGBA8(t.bottom)) return std::nullopt;
  }
  return t;
}

// The overlap scales of buffer 0, when sound.
std::optional<EACOverlapScales> scalesOf(const ArgumentTable& a) {
  const std::span<const uint8_t> bytes = a.bytes(0);
  if (bytes.size() < 3 * sizeof(float)) return std::nullopt;
  float v[3];
  std::memcpy(v, bytes.data(), sizeof v);
  const EACOverlapScales scales{v[0], v[1], v[2]};
  if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !scales.usable()) return std::nullopt;
  return scales;
}

// Whether the front lens's picture fills the half cell of cell coordinate a: the middle cells are
// one lens's alone, a side cell is split at the seam down its middle.
bool halfCellFront(uint32_t cell, float a) {
  return cell % 3 == 1 ? cell == 1 : (a < 0) == zv_shaders::eacFrontOnLeft(cell);
}

// Every face of the cube target: the direction of each texel, its EAC cell, then the track texel
// there of the given lens, or without one (a picture without overlap) of the lens whose half cell
// it is.
void drawCube(const ArgumentTable& a, const FragmentRows& rows, const std::string& name, const Tracks& tracks,
              const EACOverlapScales& scales, std::optional<bool> front) {
  for (size_t k = 0; k < rows.targets.size() && k < 6; ++k) {
    const auto& target = rows.targets[k];
    if (!zv_shaders::isRGBA8(target.texture)) return a.fail(name + ": needs 8-bit RGBA faces");
    const bool bgra = target.texture->pixelFormat() == PixelFormat::BGRA8Unorm;
    const uint32_t size = target.texture->width(), height = target.texture->height();
    const uint32_t width = std::min(rows.width, size);
    for (uint32_t y = rows.firstRow; y < rows.endRow && y < height; ++y) {
      uint8_t* out = target.row(y);
      const float t = zv_shaders::faceCoordinate(y, height);
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t cell;
        float ca, cb;
        zv_shaders::eacCellOf(zv_shaders::cubeFaceDirection(target.slice, zv_shaders::faceCoordinate(x, size), t), cell,
                              ca, cb);
        tracks.read(cell < 3, zv_shaders::eacTrackColumn(scales, cell, ca, front ? *front : halfCellFront(cell, ca)),
                    (cb + 1) * 0.5f, bgra, out + 4 * size_t{x});
      }
    }
  }
}

template <bool YCbCr>
void fragmentDualTrack(const ArgumentTable& a, const FragmentRows& rows) {
  const std::string name = YCbCr ? "fragmentShaderCubeDualTrackEACYCbCr" : "fragmentShaderCubeDualTrackEACRgb";
  const auto tracks = tracksOf(a, YCbCr);
  if (!tracks) return a.fail(name + (YCbCr ? ": needs R8Unorm luma and RG8Unorm chroma planes of both tracks"
                                           : ": needs two 8-bit RGBA tracks"));
  drawCube(a, rows, name, *tracks, EACOverlapScales{}, std::nullopt);
}

template <bool YCbCr>
void fragmentOverlap(const ArgumentTable& a, const FragmentRows& rows) {
  const std::string name = YCbCr ? "fragmentCubeDualTrackOverlapEACYCbCr" : "fragmentCubeDualTrackOverlapEACRgb";
  const auto tracks = tracksOf(a, YCbCr);
  if (!tracks) return a.fail(name + (YCbCr ? ": needs R8Unorm luma and RG8Unorm chroma planes of both tracks"
                                           : ": needs two 8-bit RGBA tracks"));
  const auto scales = scalesOf(a);
  if (!scales) return a.fail(name + ": needs three sound overlap scales");
  const uint8_t* flag = a.as<uint8_t>(1);
  drawCube(a, rows, name, *tracks, *scales, bool(!flag || *flag));
}

// Cell coordinate of texel centre i in a cell of n texels starting at `start`.
float cellCoordinate(uint32_t i, uint32_t start, uint32_t n) {
  return (2.0f * static_cast<float>(i - start) + 1.0f) / static_cast<float>(n) - 1.0f;
}

// Writes the rows of a 3 × 2 EAC destination, each texel from `direction` of its cell.
template <class Texel>
void eacPicture(const ComputeRows& rows, Texture& destination, Texel texel) {
  uint32_t width, end;
  if (!zv_shaders::clipRows(rows, destination, width, end)) return;
  const uint32_t cellWidth = std::max(destination.width() / 3, 1u), cellHeight = std::max(destination.height() / 2, 1u);
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    uint8_t* out = destination.row(y);
    const uint32_t row = std::min(y / cellHeight, 1u);
    const float b = cellCoordinate(y, row * cellHeight, cellHeight);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t column = std::min(x / cellWidth, 2u);
      texel(3 * row + column, cellCoordinate(x, column * cellWidth, cellWidth), b, out + 4 * size_t{x});
    }
  }
}

template <bool YCbCr>
void combineOverlap(const ArgumentTable& a, const ComputeRows& rows) {
  const std::string name = YCbCr ? "yuv_to_rgba_dual_track_EAC_Overlap" : "combine_rgb_dual_track_EAC_Overlap";
  const auto tracks = tracksOf(a, YCbCr);
  Texture* destination = a.texture(YCbCr ? 4 : 2);
  if (!tracks || !zv_shaders::isRGBA8(destination)) return a.fail(name + ": needs both tracks and an 8-bit RGBA destination");
  const auto scales = scalesOf(a);
  if (!scales) return a.fail(name + ": needs three sound overlap scales");
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  eacPicture(rows, *destination, [&](uint32_t cell, float ca, float cb, uint8_t* out) {
    tracks->read(cell < 3, zv_shaders::eacTrackColumn(*scales, cell, ca, halfCellFront(cell, ca)), (cb + 1) * 0.5f, bgra,
                 out);
  });
}

void equirectangularToEAC(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* input = a.texture(0);
  Texture* destination = a.texture(1);
  if (!zv_shaders::isRGBA8(input) || !zv_shaders::isRGBA8(destination))
    return a.fail("equirectangularToEAC: needs an 8-bit RGBA picture and destination");
  const bool swap = input->pixelFormat() != destination->pixelFormat();
  eacPicture(rows, *destination, [&](uint32_t cell, float ca, float cb, uint8_t* out) {
    const platform::simd_float2 uv = zv_shaders::equirectangularFromDirection(zv_shaders::eacCellDirection(cell, ca, cb));
    const uint8_t* p =
        input->row(zv_shaders::texelIndex(uv.y, input->height())) + 4 * size_t{zv_shaders::texelIndex(uv.x, input->width())};
    out[0] = p[swap ? 2 : 0];
    out[1] = p[1];
    out[2] = p[swap ? 0 : 2];
    out[3] = p[3];
  });
}

const platform::gpu::ShaderLibraryRegistry::Registration kEACFunctions(
    kZVShaderLibraryBundle,
    {
        Function::vertex("vertexTransformCubeDualTrackEAC"),
        Function::fragment("fragmentShaderCubeDualTrackEACYCbCr", fragmentDualTrack<true>),
        Function::fragment("fragmentShaderCubeDualTrackEACRgb", fragmentDualTrack<false>),
        Function::fragment("fragmentCubeDualTrackOverlapEACYCbCr", fragmentOverlap<true>),
        Function::fragment("fragmentCubeDualTrackOverlapEACRgb", fragmentOverlap<false>),
        Function::kernel("yuv_to_rgba_dual_track_EAC_Overlap", combineOverlap<true>),
        Function::kernel("combine_rgb_dual_track_EAC_Overlap", combineOverlap<false>),
        Function::kernel("equirectangularToEAC", equirectangularToEAC),
    });

}  // namespace
