// Colour mapping over 8-bit RGBA or BGRA images: through one 3-D LUT ("applyColorMapping"), or
// through two LUTs mixed by the weights of a float buffer, the first for the right LUT
// ("applyColorMappingWithLutInterp"), each followed by a tone curve; a tone curve alone ("applyToneCurveKernel"); and the generic
// effect ("genericEffect"), which hands its input through unchanged. A LUT is a cube of N³ 16-bit
// RGBA texels in the library's element order (see Lut3DSampling.h), read trilinearly; a
// tone curve is a 1-D float texture over [0, 1], read linearly and applied to each colour channel.
// Inputs are sampled at the nearest texel of the destination's grid. Whole rows; a grid that
// overshoots its destination writes nothing outside it.

#include <algorithm>
#include <cmath>
#include <string>

#include "OmniraKit/Renderer/Shaders/Lut3DSampling.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/Shaders/TexelSampling.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

using zv_shaders::isColour8;
using zv_shaders::isLut3D;
using zv_shaders::lookUp3D;
using zv_shaders::ToneCurve;

bool isBGRA(const Texture& t) { return t.pixelFormat() == PixelFormat::BGRA8Unorm; }

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Every destination texel of the grid's rows: its input colour through `map` (RGB in [0, 1]).
template <class Map>
void mapColours(const ArgumentTable& a, const ComputeRows& rows, const Texture* input, Texture* destination,
                const char* name, const Map& map) {
  if (!isColour8(input) || !isColour8(destination))
    return a.fail(std::string(name) + ": needs 8-bit colour input and destination");
  const uint32_t end = std::min(rows.endRow, destination->height());
  const uint32_t width = std::min(rows.width, destination->width());
  if (rows.slice != 0) return;
  const int inR = isBGRA(*input) ? 2 : 0, outR = isBGRA(*destination) ? 2 : 0;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const zv_shaders::SampledRow in(*input, 0, y, destination->width(), destination->height(), 4);
    uint8_t* out = destination->row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = in.at(x);
      float rgb[3] = {p[inR] / 255.0f, p[1] / 255.0f, p[2 - inR] / 255.0f}, mapped[3];
      map(rgb, mapped);
      out[4 * x + outR] = toByte(mapped[0]);
      out[4 * x + 1] = toByte(mapped[1]);
      out[4 * x + 2 - outR] = toByte(mapped[2]);
      out[4 * x + 3] = p[3];
    }
  }
}

void applyColorMapping(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* lut = a.texture(1);
  if (!isLut3D(lut)) return a.fail("applyColorMapping: needs a 3-D RGBA16Unorm LUT");
  const ToneCurve curve = ToneCurve::of(a.texture(2));
  mapColours(a, rows, a.texture(0), a.texture(3), "applyColorMapping", [&](const float* in, float* out) {
    lookUp3D(*lut, in, out);
    for (int c = 0; c < 3; ++c) out[c] = curve.apply(out[c]);
  });
}

void applyColorMappingWithLutInterp(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture *left = a.texture(1), *right = a.texture(2);
  const auto* weights = a.as<float[2]>(0);
  if (!isLut3D(left) || !isLut3D(right) || !weights)
    return a.fail("applyColorMappingWithLutInterp: needs two 3-D RGBA16Unorm LUTs and two float weights");
  const ToneCurve curve = ToneCurve::of(a.texture(3));
  mapColours(a, rows, a.texture(0), a.texture(4), "applyColorMappingWithLutInterp", [&](const float* in, float* out) {
    zv_shaders::lookUpBlended(*left, *right, *weights, in, out);
    for (int c = 0; c < 3; ++c) out[c] = curve.apply(out[c]);
  });
}

void applyToneCurve(const ArgumentTable& a, const ComputeRows& rows) {
  const ToneCurve curve = ToneCurve::of(a.texture(1));
  if (!curve) return a.fail("applyToneCurveKernel: needs an R32Float tone curve of at least two entries");
  mapColours(a, rows, a.texture(0), a.texture(2), "applyToneCurveKernel", [&](const float* in, float* out) {
    for (int c = 0; c < 3; ++c) out[c] = curve.apply(in[c]);
  });
}

void genericEffect(const ArgumentTable& a, const ComputeRows& rows) {
  mapColours(a, rows, a.texture(0), a.texture(1), "genericEffect", [](const float* in, float* out) {
    for (int c = 0; c < 3; ++c) out[c] = in[c];
  });
}

const platform::gpu::ShaderLibraryRegistry::Registration kColourMappingFunctions(
    kZVShaderLibraryBundle, {
                                Function::kernel("applyColorMapping", applyColorMapping),
                                Function::kernel("applyColorMappingWithLutInterp", applyColorMappingWithLutInterp),
                                Function::kernel("applyToneCurveKernel", applyToneCurve),
                                Function::kernel("genericEffect", genericEffect),
                            });

}  // namespace
