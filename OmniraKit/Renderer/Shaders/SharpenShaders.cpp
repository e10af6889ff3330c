// The sharpening passes over a stitched cube map, face by face (each texel's neighbours are read
// within its own face, clamped at the face's edges):
// - "fragmentShaderRgb2LumaCube": an 8-bit colour cube to luma by the four-float coefficients of
//   buffer 0, into the red channel of an RG16Float cube (green the same luma);
// - "fragmentShaderSharpenEdgeCube": the luma gradient's magnitude by central differences;
// - "fragmentShaderSharpenDilateCube": the largest edge of each texel's 3 × 3 neighbourhood;
// - "fragmentShaderSharpenWithLumaDilatedEdgeCube": the colour cube plus the luma's detail (luma
//   less its 5 × 5 Gaussian of the weights w0, w1, w2) times the intensity and times 1 + edge
//   factor × e, e the dilated edge against a full edge of a luma step of 1/8 per texel, from the
//   20-byte record w0, w1, w2, intensity, edge factor. Alpha is kept.
// A missing or wrongly formatted texture, or a missing record, fails the command buffer.

#include <algorithm>
#include <cmath>
#include <string>

#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

bool isCube(const Texture* t, PixelFormat format) {
  return t && t->textureType() == platform::gpu::TextureType::TypeCube && t->pixelFormat() == format;
}
bool isColourCube(const Texture* t) {
  return t && t->textureType() == platform::gpu::TextureType::TypeCube && zv_shaders::isColour8(t);
}

// Channel 0 of an RG16Float cube texel, clamped to the face.
float red(const Texture& t, uint32_t face, int64_t x, int64_t y) {
  const auto cx = static_cast<uint32_t>(std::clamp<int64_t>(x, 0, t.width() - 1));
  const auto cy = static_cast<uint32_t>(std::clamp<int64_t>(y, 0, t.height() - 1));
  return platform::gpu::halfToFloat(reinterpret_cast<const uint16_t*>(t.row(cy, face))[2 * cx]);
}

void writeRG(const platform::gpu::RenderTarget& target, uint32_t x, uint32_t y, float r, float g) {
  auto* out = reinterpret_cast<uint16_t*>(target.row(y)) + 2 * size_t{x};
  out[0] = platform::gpu::floatToHalf(r);
  out[1] = platform::gpu::floatToHalf(g);
}

// Every texel of the RG16Float targets of a face-sized source, as `value`(face, x, y).
template <class Value>
void toRG(const ArgumentTable& a, const FragmentRows& rows, const Texture& source, const char* name, Value value) {
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    if (!target.texture || target.texture->pixelFormat() != PixelFormat::RG16Float ||
        target.texture->width() != source.width() || target.texture->height() != source.height())
      return a.fail(std::string(name) + ": needs RG16Float targets of the input's size");
    for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, target.texture->height()); ++y)
      for (uint32_t x = 0; x < target.texture->width(); ++x) {
        const float v = value(target.slice, x, y);
        writeRG(target, x, y, v, v);
      }
  }
}

void rgb2Luma(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  const auto* coefficients = a.as<float[4]>(0);
  if (!isColourCube(input) || !coefficients)
    return a.fail("fragmentShaderRgb2LumaCube: needs an 8-bit colour cube and the luma coefficients");
  const int r = input->pixelFormat() == PixelFormat::BGRA8Unorm ? 2 : 0;
  toRG(a, rows, *input, "fragmentShaderRgb2LumaCube", [&](uint32_t face, uint32_t x, uint32_t y) {
    const uint8_t* p = input->row(y, face) + 4 * size_t{x};
    return ((*coefficients)[0] * p[r] + (*coefficients)[1] * p[1] + (*coefficients)[2] * p[2 - r]) / 255.0f;
  });
}

void sharpenEdge(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* luma = a.texture(0);
  if (!isCube(luma, PixelFormat::RG16Float)) return a.fail("fragmentShaderSharpenEdgeCube: needs an RG16Float cube");
  toRG(a, rows, *luma, "fragmentShaderSharpenEdgeCube", [&](uint32_t face, uint32_t x, uint32_t y) {
    const float dx = 0.5f * (red(*luma, face, x + 1, y) - red(*luma, face, int64_t{x} - 1, y));
    const float dy = 0.5f * (red(*luma, face, x, y + 1) - red(*luma, face, x, int64_t{y} - 1));
    return std::sqrt(dx * dx + dy * dy);
  });
}

void sharpenDilate(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* edge = a.texture(0);
  if (!isCube(edge, PixelFormat::RG16Float)) return a.fail("fragmentShaderSharpenDilateCube: needs an RG16Float cube");
  toRG(a, rows, *edge, "fragmentShaderSharpenDilateCube", [&](uint32_t face, uint32_t x, uint32_t y) {
    float m = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) m = std::max(m, red(*edge, face, int64_t{x} + dx, int64_t{y} + dy));
    return m;
  });
}

// The record of the combining pass.
struct SharpenParams {
  float w[3];
  float intensity;
  float edgeFactor;
};

void sharpenCombine(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture *input = a.texture(0), *luma = a.texture(1), *dilated = a.texture(2);
  const auto* p = a.as<SharpenParams>(0);
  if (!isColourCube(input) || !isCube(luma, PixelFormat::RG16Float) || !isCube(dilated, PixelFormat::RG16Float) || !p ||
      luma->width() != input->width() || dilated->width() != input->width())
    return a.fail(
        "fragmentShaderSharpenWithLumaDilatedEdgeCube: needs a colour cube, luma and edge cubes of its size and the "
        "20-byte record");
  const float w[5] = {p->w[2], p->w[1], p->w[0], p->w[1], p->w[2]};
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    if (!zv_shaders::isColour8(target.texture) || target.texture->width() != input->width())
      return a.fail("fragmentShaderSharpenWithLumaDilatedEdgeCube: needs 8-bit colour targets of the input's size");
    const bool swap = (target.texture->pixelFormat() == PixelFormat::BGRA8Unorm) !=
                      (input->pixelFormat() == PixelFormat::BGRA8Unorm);
    const uint32_t face = target.slice;
    for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, target.texture->height()); ++y) {
      uint8_t* out = target.row(y);
      const uint8_t* in = input->row(y, face);
      for (uint32_t x = 0; x < target.texture->width(); ++x) {
        float blur = 0;
        for (int j = -2; j <= 2; ++j)
          for (int i = -2; i <= 2; ++i) blur += w[i + 2] * w[j + 2] * red(*luma, face, int64_t{x} + i, int64_t{y} + j);
        const float detail = red(*luma, face, x, y) - blur;
        const float e = std::clamp(red(*dilated, face, x, y) * 8.0f, 0.0f, 1.0f);
        const float add = p->intensity * (1.0f + p->edgeFactor * e) * detail * 255.0f;
        for (int c = 0; c < 3; ++c) {
          const float v = std::round(in[4 * x + c] + add);
          out[4 * x + (swap && c != 1 ? 2 - c : c)] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
        out[4 * x + 3] = in[4 * x + 3];
      }
    }
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kSharpenFunctions(
    kZVShaderLibraryBundle, {
                                Function::fragment("fragmentShaderRgb2LumaCube", rgb2Luma),
                                Function::fragment("fragmentShaderSharpenEdgeCube", sharpenEdge),
                                Function::fragment("fragmentShaderSharpenDilateCube", sharpenDilate),
                                Function::fragment("fragmentShaderSharpenWithLumaDilatedEdgeCube", sharpenCombine),
                            });

}  // namespace
