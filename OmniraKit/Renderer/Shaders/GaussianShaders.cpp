// The Gaussian blurs over 8-bit textures (R8, RG8, RGBA8 or BGRA8) and 16-bit ones (R16, RGBA16),
// source and destination of one format: the 3 × 3 blur ("gaussianBlurNoMipMap") and the 5 × 5
// blur ("gaussianBlur5x5"), with binomial weights and edges repeated. The half forms take a
// destination of any size, half the source's in the pyramids: each destination texel is blurred
// around the source texel under its centre. With usingEAC set the picture is a 3 × 2 grid of cube
// faces and no blur reaches across a face's edge. The cube pass ("fragmentShaderGaussian3x3Cube")
// blurs each face of the input cube into the same face of the target, face by face. Whole rows, no
// allocation once a thread's scratch rows have grown; a grid that overshoots its destination
// writes nothing outside it.

#include <algorithm>
#include <string>
#include <vector>

#include "OmniraKit/Renderer/Shaders/BlurRows.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

using zv_shaders::channels8;

struct Rect {
  uint32_t x, y, width, height;
};

// Destination rows [first, end) of `to` (in slice toSlice), blurred from `from` of the source.
void blurRegion(const Texture& source, uint32_t fromSlice, Rect from, Texture& destination, uint32_t toSlice, Rect to,
                uint32_t first, uint32_t end, int taps) {
  if (from.width == 0 || from.height == 0 || to.width == 0) return;
  const size_t ch = channels8(source.pixelFormat());
  const int reach = taps / 2;
  const size_t n = from.width * ch;
  thread_local std::vector<uint16_t> sums;
  sums.resize(2 * (from.width + 4) * ch);
  // Two rows of column sums, each with two texels of margin either side.
  uint16_t* const rowA = sums.data() + 2 * ch;
  uint16_t* const rowB = rowA + (from.width + 4) * ch;
  const bool sameSize = from.width == to.width && from.height == to.height;
  auto sourceRow = [&](int64_t r) {
    const int64_t clamped = std::clamp<int64_t>(r, 0, from.height - 1);
    return source.row(from.y + static_cast<uint32_t>(clamped), fromSlice) + size_t{from.x} * ch;
  };
  auto centreOf = [&](uint32_t y) {
    return sameSize ? int64_t{y - to.y} : ((2 * int64_t{y - to.y} + 1) * from.height) / (2 * int64_t{to.height});
  };
  // The horizontal pass of one row of column sums into destination row y.
  auto finish = [&](uint16_t* row, uint32_t y) {
    for (size_t c = 0; c < ch; ++c)
      for (size_t m = 1; m <= 2; ++m) {
        row[-static_cast<ptrdiff_t>(m * ch) + static_cast<ptrdiff_t>(c)] = row[c];
        row[(from.width - 1 + m) * ch + c] = row[(from.width - 1) * ch + c];
      }
    uint8_t* out = destination.row(y, toSlice) + size_t{to.x} * ch;
    if (sameSize) {
      if (reach == 1)
        zv_shaders::blurRow3(row, n, ch, out);
      else
        zv_shaders::blurRow5(row, n, ch, out);
      return;
    }
    for (uint32_t x = 0; x < to.width; ++x) {
      const size_t sx = ((2 * size_t{x} + 1) * from.width) / (2 * size_t{to.width});
      const uint16_t* s = row + sx * ch;
      for (size_t c = 0; c < ch; ++c) {
        const ptrdiff_t k = static_cast<ptrdiff_t>(ch);
        const uint32_t v = reach == 1 ? ((s[c - k] + 2u * s[c] + s[c + k]) * 16u)
                                      : s[c - 2 * k] + s[c + 2 * k] + 4u * (s[c - k] + s[c + k]) + 6u * s[c];
        out[x * ch + c] = static_cast<uint8_t>((v + 128) >> 8);
      }
    }
  };
  for (uint32_t y = first; y < end;) {
    const int64_t centre = centreOf(y);
    if (sameSize && y + 1 < end) {
      // Two rows from four or six source rows, each read once.
      if (reach == 1) {
        const uint8_t* const rows[4] = {sourceRow(centre - 1), sourceRow(centre), sourceRow(centre + 1),
                                        sourceRow(centre + 2)};
        zv_shaders::blurColumn3Pair(rows, n, rowA, rowB);
      } else {
        const uint8_t* const rows[6] = {sourceRow(centre - 2), sourceRow(centre - 1), sourceRow(centre),
                                        sourceRow(centre + 1), sourceRow(centre + 2), sourceRow(centre + 3)};
        zv_shaders::blurColumn5Pair(rows, n, rowA, rowB);
      }
      finish(rowA, y);
      finish(rowB, y + 1);
      y += 2;
      continue;
    }
    if (reach == 1)
      zv_shaders::blurColumn3(sourceRow(centre - 1), sourceRow(centre), sourceRow(centre + 1), n, rowA);
    else
      zv_shaders::blurColumn5(sourceRow(centre - 2), sourceRow(centre - 1), sourceRow(centre), sourceRow(centre + 1),
                              sourceRow(centre + 2), n, rowA);
    finish(rowA, y);
    ++y;
  }
}

// Channels of a 16-bit unorm format (R16, RGBA16); 0 for any other.
size_t channels16(PixelFormat format) {
  switch (format) {
    case PixelFormat::R16Unorm: return 1;
    case PixelFormat::RGBA16Unorm: return 4;
    default: return 0;
  }
}

// The same blur over 16-bit texels (the warp step's band pyramids): plain loops, as these bands
// are small beside the 8-bit pictures.
void blurRegion16(const Texture& source, Rect from, Texture& destination, Rect to, uint32_t first, uint32_t end,
                  int taps) {
  if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return;
  const size_t ch = channels16(source.pixelFormat());
  static constexpr uint32_t kWeights3[3] = {1, 2, 1}, kWeights5[5] = {1, 4, 6, 4, 1};
  const uint32_t* const weights = taps == 3 ? kWeights3 : kWeights5;
  const int reach = taps / 2;
  const uint64_t norm = taps == 3 ? 16 : 256;
  auto texel = [&](int64_t x, int64_t y) {
    const int64_t cx = std::clamp<int64_t>(x, 0, from.width - 1), cy = std::clamp<int64_t>(y, 0, from.height - 1);
    return reinterpret_cast<const uint16_t*>(source.row(from.y + static_cast<uint32_t>(cy))) + (from.x + cx) * ch;
  };
  for (uint32_t y = first; y < end; ++y) {
    const int64_t cy = ((2 * int64_t{y - to.y} + 1) * from.height) / (2 * int64_t{to.height});
    uint16_t* out = reinterpret_cast<uint16_t*>(destination.row(y)) + size_t{to.x} * ch;
    for (uint32_t x = 0; x < to.width; ++x) {
      const int64_t cx = ((2 * int64_t{x} + 1) * from.width) / (2 * int64_t{to.width});
      for (size_t c = 0; c < ch; ++c) {
        uint64_t sum = 0;
        for (int j = -reach; j <= reach; ++j)
          for (int i = -reach; i <= reach; ++i) sum += uint64_t{weights[j + reach]} * weights[i + reach] * texel(cx + i, cy + j)[c];
        out[x * ch + c] = static_cast<uint16_t>((sum + norm / 2) / norm);
      }
    }
  }
}

// A band of `parts` equal cells of `size`: cell i spans [i·size/parts, (i+1)·size/parts).
uint32_t cellEdge(uint32_t i, uint32_t size, uint32_t parts) { return static_cast<uint32_t>(uint64_t{i} * size / parts); }

void blur2D(const ArgumentTable& a, const ComputeRows& rows, int taps, const char* name) {
  const Texture* source = a.texture(0);
  Texture* destination = a.texture(1);
  if (!source || !destination || source->pixelFormat() != destination->pixelFormat() ||
      (channels8(source->pixelFormat()) == 0 && channels16(source->pixelFormat()) == 0))
    return a.fail(std::string(name) + ": needs 8- or 16-bit source and destination of one format");
  const bool wide = channels16(source->pixelFormat()) != 0;
  const uint8_t* eacFlag = a.as<uint8_t>(0);
  const bool eac = eacFlag && *eacFlag;
  const uint32_t end = std::min(rows.endRow, destination->height());
  if (rows.slice != 0 || rows.firstRow >= end) return;
  const uint32_t columns = eac ? 3 : 1, bands = eac ? 2 : 1;
  for (uint32_t band = 0; band < bands; ++band) {
    const uint32_t top = cellEdge(band, destination->height(), bands), bottom = cellEdge(band + 1, destination->height(), bands);
    const uint32_t first = std::max(rows.firstRow, top), last = std::min(end, bottom);
    if (first >= last) continue;
    for (uint32_t column = 0; column < columns; ++column) {
      const Rect to{cellEdge(column, destination->width(), columns), top,
                    cellEdge(column + 1, destination->width(), columns) - cellEdge(column, destination->width(), columns),
                    bottom - top};
      const uint32_t fromTop = cellEdge(band, source->height(), bands);
      const Rect from{cellEdge(column, source->width(), columns), fromTop,
                      cellEdge(column + 1, source->width(), columns) - cellEdge(column, source->width(), columns),
                      cellEdge(band + 1, source->height(), bands) - fromTop};
      if (wide)
        blurRegion16(*source, from, *destination, to, first, last, taps);
      else
        blurRegion(*source, 0, from, *destination, 0, to, first, last, taps);
    }
  }
}

void gaussianBlurNoMipMap(const ArgumentTable& a, const ComputeRows& rows) { blur2D(a, rows, 3, "gaussianBlurNoMipMap"); }
void gaussianBlur5x5(const ArgumentTable& a, const ComputeRows& rows) { blur2D(a, rows, 5, "gaussianBlur5x5"); }

void gaussian3x3Cube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  if (!input || input->textureType() != platform::gpu::TextureType::TypeCube || channels8(input->pixelFormat()) == 0)
    return a.fail("fragmentShaderGaussian3x3Cube: needs an 8-bit input cube");
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    if (target.texture->pixelFormat() != input->pixelFormat())
      return a.fail("fragmentShaderGaussian3x3Cube: the target is not in the input's format");
    const Rect from{0, 0, input->width(), input->height()};
    const Rect to{0, 0, target.texture->width(), target.texture->height()};
    blurRegion(*input, target.slice, from, *target.texture, target.slice, to, rows.firstRow,
               std::min(rows.endRow, to.height), 3);
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kGaussianFunctions(
    kZVShaderLibraryBundle, {
                                Function::kernel("gaussianBlurNoMipMap", gaussianBlurNoMipMap),
                                Function::kernel("gaussianBlurNoMipMapHalf", gaussianBlurNoMipMap),
                                Function::kernel("gaussianBlur5x5", gaussianBlur5x5),
                                Function::kernel("gaussianBlur5x5Half", gaussianBlur5x5),
                                Function::fragment("fragmentShaderGaussian3x3Cube", gaussian3x3Cube),
                            });

}  // namespace
